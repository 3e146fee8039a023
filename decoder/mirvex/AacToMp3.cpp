#include "AacToMp3.h"

#include "ChunkSamples.h"
#include "Mp3Stream.h"
#include "SplitEncoder.h"

#include <deque>
#include <malloc.h>
#include <memory>
#include <vector>

#ifdef MIRVEX_TEST_SETTINGS
#include "Console.h"

#include <cstdio>
#include <cstring>
#endif

namespace mirvex {

namespace {

// A stated duration past this (a year) is taken for none.
constexpr double kLongestStatedSeconds = 365.0 * 24 * 3600;

} // namespace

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
#ifdef MIRVEX_TEST_SETTINGS
    // The test build tells what LAME got: a digest of every sample FAAD2
    // gave, here or on the workers, and how many threads decoded.
    SampleDigest digest;
    const auto hash = [&](float v) { digest.Add(v); };
    int decodedOn = 1;
#endif
    const auto start = [&](const AacDecoder::Block &block) {
        SplitSettings settings = ActiveSplitSettings();
#ifdef MIRVEX_TEST_SETTINGS
        settings.digest = &digest;
#endif
        // A length out of all reason is no length.
        const double seconds = reader.Duration();
        if (seconds > 0 && seconds < kLongestStatedSeconds)
            settings.expectedSamples = static_cast<std::int64_t>(seconds * block.rate);
        encoder = std::make_unique<SplitEncoder>(block.rate, block.channels, stream, settings);
    };
    // One decoded frame (or one FAAD2 rejected), in order.
    const auto use = [&](bool ok, const AacDecoder::Block &block) {
        if (!ok) {
            // A frame FAAD2 rejects becomes as much silence, so the audio
            // after it keeps its time.
            outcome.damaged = true;
#ifdef MIRVEX_TEST_SETTINGS
            for (int i = (after || encoder) ? frameLength * (after ? 1 : encoder->Channels()) : 0; i > 0; --i)
                hash(0.0f);
#endif
            if (after) {
                const std::vector<float> silence(static_cast<std::size_t>(frameLength), 0.0f);
                after->Add(silence.data(), frameLength, 1, 1);
                take();
                decoded += frameLength;
            } else if (encoder) {
                encoder->AddSilence(frameLength);
                decoded += frameLength;
            }
            return;
        }
        if (block.count == 0)
            return;
        if (!encoder) {
            start(block);
        } else if (block.rate != rate()) {
            if (rateChangeThrows)
                throw AacRateChanged{};
            outcome.damaged = true;
            finish();
            after = std::make_unique<LameEncoder>(block.rate, encoder->Channels(),
                                                  NearestMp3Rate(encoder->Rate()), kEncodedBitRate);
        }
#ifdef MIRVEX_TEST_SETTINGS
        for (int i = 0; i < block.count; ++i)
            for (int c = 0; c < block.channels; ++c)
                hash(block.samples[i * block.stride + c]);
#endif
        frameLength = block.count;
        if (after) {
            after->Add(block.samples, block.count, block.stride, block.channels);
            take();
        } else {
            encoder->Add(block.samples, block.count, block.stride, block.channels);
        }
        decoded += block.count;
        file.Tick();
    };

    // This thread decodes until the encoder has started; plain AAC LC then
    // goes raw to the encoder, whose workers decode each chunk's frames, up
    // to a change of set-up, after which this thread decodes to the end as
    // before. SBR and parametric stereo keep state that a lead-in does not
    // rebuild: one decoder, on this thread.
    const int workers = WorkerCount();
    if (workers >= 2) {
        // Large blocks straight from the kernel and back, and few arenas:
        // else glibc keeps what each thread's arena once held, and the
        // bound on the work in flight would not bound the memory.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_ARENA_MAX, 4);
    }
    bool parallel = workers >= 2;
    bool raw = false; // the frames go to the encoder as they are
    std::deque<std::vector<std::uint8_t>> recent; // decoded here since the set-up, the last few
    FlvReader::AacPacket packet;
    while (reader.NextAac(packet)) {
        if (packet.config) {
            // One the decoder refuses is skipped, and the last good one goes
            // on: no audio is lost by it.
            if (decoder.InForce(packet.data, packet.size) || !decoder.Configure(packet.data, packet.size))
                continue;
            recent.clear();
            if (raw) {
                encoder->EndAac();
                raw = false;
                parallel = false;
            }
            continue;
        }
        if (packet.size == 0)
            continue;
        if (raw) {
            encoder->AddAac(packet.data, packet.size);
            decoded += frameLength;
            file.Tick();
            continue;
        }
        AacDecoder::Block block;
        const bool ok = decoder.Decode(packet.data, packet.size, block);
        if (parallel && ok && block.count > 0) {
            if (!decoder.PlainLc() || after || (encoder && encoder->Rate() != block.rate)) {
                parallel = false;
            } else {
                if (!encoder)
                    start(block);
                // This frame is the first the workers decode.
                raw = encoder->StartAac(decoder.Config(), recent, block.count, block.rate);
                parallel = raw;
                if (raw) {
#ifdef MIRVEX_TEST_SETTINGS
                    decodedOn = workers;
#endif
                    frameLength = block.count;
                    encoder->AddAac(packet.data, packet.size);
                    decoded += frameLength;
                    file.Tick();
                    continue;
                }
            }
        }
        if (parallel) {
            recent.emplace_back(packet.data, packet.data + packet.size);
            if (recent.size() > kAacLeadIn)
                recent.pop_front();
        }
        use(ok, block);
    }
    if (encoder) {
        finish();
        // The silence before the audio is the first encoder's, after it the
        // last one's.
        file.SetEncoderGap(encoder->Delay(), after ? after->Padding() : encoder->Padding());
        outcome.damaged = outcome.damaged || encoder->Damaged();
    }
#ifdef MIRVEX_TEST_SETTINGS
    char said[128];
    std::snprintf(said, sizeof said, "mirvex-test: decoded on %d threads, %lld samples, digest %016llx\n",
                  decodedOn, static_cast<long long>(digest.count),
                  static_cast<unsigned long long>(digest.value));
    WriteConsole(said);
#endif
    stream.End();
    outcome.damaged = outcome.damaged || stream.Damaged();
    return outcome;
}

} // namespace mirvex
