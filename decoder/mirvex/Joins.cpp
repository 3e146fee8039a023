/*
 * Picks the frame where one chunk's MP3 takes over from another's and checks that the frames on
 * both sides can stand next to each other. The choice works on samples alone: QuietJoin and
 * ChooseJoin share one loudness measure and one threshold, so they agree on any frame. JoinFits
 * works on encoded bytes, reading just enough of each frame's side information to compare bit
 * reservoir use and block types. No state is kept between calls.
 */
#include "Joins.h"

#include <algorithm>
#include <optional>

namespace mirvex {

namespace {

class Bits {
public:
    Bits(const std::uint8_t *p, std::size_t size)
        : p_(p)
        , size_(size)
    {
    }
    int Take(int n)
    {
        int v = 0;
        // Most significant bit first: Take(3) on a fresh 0xA0 gives 5. Past the end it yields
        // zeros but still advances, so one Inside() call after all reads detects an overrun.
        for (; n > 0; --n, ++at_)
            v = v << 1 | (at_ / 8 < size_ ? p_[at_ / 8] >> (7 - at_ % 8) & 1 : 0);
        return v;
    }
    void Skip(int n) { at_ += static_cast<std::size_t>(n); }
    bool Inside() const { return at_ <= size_ * 8; }

private:
    const std::uint8_t *p_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What the join check reads from a frame's side information.
struct SideInfo {
    Mp3Header header;
    int mainDataBegin = 0;
    int firstBlock[2] = {}; // block type of the first granule, per channel
    int lastBlock[2] = {}; // and of the last one
};

std::optional<SideInfo> ReadSideInfo(const std::uint8_t *frame, std::size_t size)
{
    if (size < 4)
        return std::nullopt;
    const auto header = ParseMp3Header(frame);
    if (!header || static_cast<std::size_t>(header->frameBytes) > size)
        return std::nullopt;
    SideInfo info;
    info.header = *header;
    // A cleared protection bit means a 16-bit CRC sits between the header and the side
    // information.
    const bool crc = (frame[1] & 1) == 0;
    Bits bits(frame + 4 + (crc ? 2 : 0), static_cast<std::size_t>(header->frameBytes) - 4 - (crc ? 2 : 0));
    const int channels = header->channels;
    const int granules = header->mpeg1 ? 2 : 1;
    info.mainDataBegin = bits.Take(header->mpeg1 ? 9 : 8);
    bits.Skip(header->mpeg1 ? (channels == 1 ? 5 : 3) + 4 * channels : (channels == 1 ? 1 : 2));
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            bits.Skip(12 + 9 + 8 + (header->mpeg1 ? 4 : 9));
            int block = 0;
            if (bits.Take(1)) { // window switching
                block = bits.Take(2);
                // Both branches pass over 22 bits in all (2 + 20 here, 15 + 4 + 3 below), which
                // keeps later fields aligned.
                bits.Skip(1 + 10 + 9);
            } else {
                bits.Skip(15 + 4 + 3);
            }
            bits.Skip(header->mpeg1 ? 3 : 2);
            // With a single granule, as outside MPEG-1, first and last are the same block.
            if (gr == 0)
                info.firstBlock[ch] = block;
            info.lastBlock[ch] = block;
        }
    }
    if (!bits.Inside())
        return std::nullopt;
    return info;
}

} // namespace

namespace {

// The largest jump in loudness, as a ratio of energies, over half frames
// from one and a half before the frame to two after it: what the windows
// of the frames on either side of a join there see.
double Jump(const float *left, const float *right, std::size_t size, std::size_t fs, int frame)
{
    const std::size_t half = fs / 2;
    const auto energy = [&](std::size_t from) {
        // The floor also keeps the ratios below from dividing by zero.
        double e = 1e-9 * static_cast<double>(half); // silence counts as very quiet
        // Samples past `size` add nothing, so a window reaching beyond the end looks like a drop
        // to silence.
        for (std::size_t i = from; i < from + half && i < size; ++i) {
            e += static_cast<double>(left[i]) * left[i];
            if (right)
                e += static_cast<double>(right[i]) * right[i];
        }
        return e;
    };
    double jump = 1;
    // Needs `frame` to be at least 2, or this start falls before sample 0: with 1152 samples a
    // frame, frame 2 starts at 576.
    double before = energy(static_cast<std::size_t>(frame - 1) * fs - half);
    for (std::size_t at = static_cast<std::size_t>(frame - 1) * fs;
         at < static_cast<std::size_t>(frame + 2) * fs; at += half) {
        const double e = energy(at);
        jump = std::max({jump, e / before, before / e});
        before = e;
    }
    return jump;
}

constexpr double kQuiet = 4; // under 6 dB

} // namespace

bool QuietJoin(const float *left, const float *right, std::size_t size, int frameSamples, int frame)
{
    return Jump(left, right, size, static_cast<std::size_t>(frameSamples), frame) < kQuiet;
}

int ChooseJoin(const float *left, const float *right, std::size_t size, int frameSamples, int first,
               int choices)
{
    int best = first;
    double bestJump = -1;
    for (int frame = first; frame < first + choices; ++frame) {
        const double jump = Jump(left, right, size, static_cast<std::size_t>(frameSamples), frame);
        if (jump < kQuiet)
            return frame;
        // Strictly less, so the earliest frame wins a tie.
        if (bestJump < 0 || jump < bestJump) {
            bestJump = jump;
            best = frame;
        }
    }
    return best;
}

bool JoinFits(const std::vector<std::uint8_t> &previous, const std::vector<std::uint8_t> &next)
{
    const auto a = ReadSideInfo(previous.data(), previous.size());
    const auto b = ReadSideInfo(next.data(), next.size());
    // A nonzero mainDataBegin would point back into bytes of the previous encoder's frames.
    if (!a || !b || !a->header.SameStream(b->header) || b->mainDataBegin != 0)
        return false;
    for (int ch = 0; ch < a->header.channels; ++ch) {
        // Types are 0 long, 1 start, 2 short, 3 stop. A last block of 1 followed by 0 fails, as
        // the start window needs a short or stop after it; 0 followed by 1 passes.
        const bool intoShort = a->lastBlock[ch] == 1 || a->lastBlock[ch] == 2;
        const bool isShort = b->firstBlock[ch] == 2 || b->firstBlock[ch] == 3;
        if (intoShort != isShort)
            return false;
    }
    return true;
}

} // namespace mirvex
