/*
 * Unpacks a frame header by shifting fields out of one big-endian word and looking the rates up in
 * constant tables. Beside it stand the choice of an allowed sample rate and the test for too few
 * frames.
 */
#include "Mp3Frame.h"

#include <cstdlib>

namespace mirvex {

namespace {

// kbit/s by bit-rate index, for Layer III.
constexpr int kMpeg1Rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kMpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

} // namespace

int NearestMp3Rate(int rate)
{
    static constexpr int kAllowed[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    int best = kAllowed[0];
    // The list ascends, so <= lets the higher rate win a tie: 14000 is 2000 away from both 12000
    // and 16000 and gives 16000.
    for (const int r : kAllowed)
        if (std::abs(r - rate) <= std::abs(best - rate))
            best = r;
    return best;
}

std::optional<Mp3Header> ParseMp3Header(const std::uint8_t *p)
{
    const std::uint32_t h = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
                            | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    if ((h & 0xFFE00000u) != 0xFFE00000u)
        return std::nullopt;
    const int version = static_cast<int>(h >> 19 & 3);
    const int layer = static_cast<int>(h >> 17 & 3);
    const int rateBits = static_cast<int>(h >> 12 & 15);
    const int rateIndex = static_cast<int>(h >> 10 & 3);
    // Layer bits of 1 mean Layer III. Refusing rate index 3 also keeps the kSampleRates lookup
    // within its three entries.
    if (version == 1 || layer != 1 || rateBits == 0 || rateBits == 15 || rateIndex == 3)
        return std::nullopt;

    Mp3Header f;
    f.versionBits = version;
    f.mpeg1 = version == 3;
    f.rateIndex = rateIndex;
    f.sampleRate = kSampleRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    f.bitRate = (f.mpeg1 ? kMpeg1Rates : kMpeg2Rates)[rateBits] * 1000;
    f.channels = (h >> 6 & 3) == 3 ? 1 : 2;
    f.samples = f.mpeg1 ? 1152 : 576;
    const int padding = static_cast<int>(h >> 9 & 1);
    // 144 and 72 are the samples per frame divided by 8 bits. At 128000 bit/s and 44100 Hz, 144 *
    // 128000 / 44100 gives 417, or 418 with padding.
    f.frameBytes = (f.mpeg1 ? 144 : 72) * f.bitRate / f.sampleRate + padding;
    return f;
}

const char *TooLittleAudio(std::int64_t frames)
{
    if (frames == 0)
        return "no audio could be read from the input";
    if (frames < kFewestFrames)
        return "too little audio could be read from the input to make an MP3";
    return nullptr;
}

} // namespace mirvex
