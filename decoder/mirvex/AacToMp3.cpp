#include "AacToMp3.h"

#include "Mp3Stream.h"
#include "SplitEncoder.h"

#include <memory>

namespace mirvex {

bool StartAac(FlvReader &reader, AacDecoder &decoder)
{
    FlvReader::AacPacket packet;
    if (!reader.NextAac(packet) || !packet.config || !decoder.Configure(packet.data, packet.size))
        return false;
    reader.KeepInput();
    return true;
}

AacOutcome EncodeAac(FlvReader &reader, AacDecoder &decoder, Mp3File &file, bool rateChangeThrows)
{
    Mp3Stream stream(file);
    // The encoder starts with the first samples, the first sure word on
    // rate and channels.
    std::unique_ptr<SplitEncoder> encoder;
    std::int64_t decoded = 0;
    int frameLength = 0; // samples of the last frame decoded
    AacOutcome outcome;
    FlvReader::AacPacket packet;
    while (reader.NextAac(packet)) {
        if (packet.config) {
            // One the decoder refuses is skipped, and the last good one goes
            // on: no audio is lost by it.
            decoder.Configure(packet.data, packet.size);
            continue;
        }
        if (packet.size == 0)
            continue;
        AacDecoder::Block block;
        if (!decoder.Decode(packet.data, packet.size, block)) {
            // A frame FAAD2 rejects becomes as much silence, so the audio
            // after it keeps its time.
            outcome.damaged = true;
            if (encoder) {
                encoder->AddSilence(frameLength);
                decoded += frameLength;
            }
            continue;
        }
        if (block.count == 0)
            continue;
        if (!encoder)
            encoder =
                std::make_unique<SplitEncoder>(block.rate, block.channels, stream, ActiveSplitSettings());
        if (block.rate != encoder->Rate()) {
            if (rateChangeThrows)
                throw AacRateChanged{};
            outcome.damaged = true;
            continue;
        }
        frameLength = block.count;
        encoder->Add(block.samples, block.count, block.stride, block.channels);
        decoded += block.count;
        file.Tick();
    }
    if (encoder) {
        encoder->Finish();
        file.SetEncoderGap(encoder->Delay(), encoder->Padding());
        outcome.seconds = static_cast<double>(decoded) / encoder->Rate();
    }
    outcome.damaged = outcome.damaged || stream.Skipped() > 0 || stream.Unfinished();
    return outcome;
}

} // namespace mirvex
