#pragma once
// The four-byte header of an MPEG audio Layer III frame.
#include <cstdint>
#include <optional>

namespace mirvex {

struct Mp3Header {
    bool mpeg1 = true; // else MPEG-2 or MPEG-2.5 (half the samples per frame)
    int versionBits = 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int rateIndex = 0;
    int sampleRate = 0;
    int bitRate = 0; // bits per second
    int channels = 2;
    int frameBytes = 0; // the whole frame, header included
    int samples = 1152; // per channel

    // True when `other` may follow this frame in one stream: same version,
    // rate and channel count (bit rate and padding may change).
    bool SameStream(const Mp3Header &other) const
    {
        return versionBits == other.versionBits && rateIndex == other.rateIndex && channels == other.channels;
    }
};

// An MP3 file needs at least this many audio frames to be taken for one:
// players find the stream by a run of frame headers, and FFmpeg's probe is
// sure of an MP3 only after seven frames in a row. Fewer is a failure.
inline constexpr int kFewestFrames = 7;

// Frames of another rate or channel count in a row before both programs
// take them for a second stream joined on (encoded again in the first one's
// form), not for stray bytes that happen to look like frames.
inline constexpr int kOtherStreamRun = 3;

// The failure text for an output of `frames` audio frames, or null when
// that many make an MP3. Both programs judge their output by it.
const char *TooLittleAudio(std::int64_t frames);

// The bit rate of every encoded output, in bits per second.
inline constexpr int kEncodedBitRate = 192000;

// The sample rate MP3 allows that is nearest to `rate` (the higher on a tie).
int NearestMp3Rate(int rate);

// Reads the header at `p` (four bytes). Empty unless it is a Layer III frame
// with a known bit rate and sample rate; free-format frames are not taken.
std::optional<Mp3Header> ParseMp3Header(const std::uint8_t *p);

} // namespace mirvex
