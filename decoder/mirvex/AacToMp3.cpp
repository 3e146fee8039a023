#include "AacToMp3.h"

#include "Mp3Stream.h"
#include "SplitEncoder.h"

#include <memory>
#include <vector>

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
    // After a change of rate that came too late for the converter (a pipe):
    // one encoder for the samples at the new rate, resampled by LAME into
    // the first rate's form, so the file stays one stream.
    std::unique_ptr<LameEncoder> after;
    // The rate of the samples the encoder now in use takes.
    const auto rate = [&] { return after ? after->Rate() : encoder->Rate(); };
    std::int64_t decoded = 0; // samples at that rate
    int frameLength = 0; // samples of the last frame decoded
    AacOutcome outcome;
    const auto take = [&] {
        stream.Feed(after->Output().data(), after->Output().size());
        after->Output().clear();
    };
    // Ends the encoder now in use and counts its seconds.
    const auto finish = [&] {
        if (after) {
            after->Finish();
            take();
        } else {
            encoder->Finish();
        }
        outcome.seconds += static_cast<double>(decoded) / rate();
        decoded = 0;
    };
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
            if (after) {
                const std::vector<float> silence(static_cast<std::size_t>(frameLength), 0.0f);
                after->Add(silence.data(), frameLength, 1, 1);
                take();
                decoded += frameLength;
            } else if (encoder) {
                encoder->AddSilence(frameLength);
                decoded += frameLength;
            }
            continue;
        }
        if (block.count == 0)
            continue;
        if (!encoder) {
            encoder =
                std::make_unique<SplitEncoder>(block.rate, block.channels, stream, ActiveSplitSettings());
        } else if (block.rate != rate()) {
            if (rateChangeThrows)
                throw AacRateChanged{};
            outcome.damaged = true;
            finish();
            after = std::make_unique<LameEncoder>(block.rate, encoder->Channels(),
                                                  NearestMp3Rate(encoder->Rate()), kEncodedBitRate);
        }
        frameLength = block.count;
        if (after) {
            after->Add(block.samples, block.count, block.stride, block.channels);
            take();
        } else {
            encoder->Add(block.samples, block.count, block.stride, block.channels);
        }
        decoded += block.count;
        file.Tick();
    }
    if (encoder) {
        finish();
        // The silence before the audio is the first encoder's, after it the
        // last one's.
        file.SetEncoderGap(encoder->Delay(), after ? after->Padding() : encoder->Padding());
    }
    stream.End();
    outcome.damaged = outcome.damaged || stream.Damaged();
    return outcome;
}

} // namespace mirvex
