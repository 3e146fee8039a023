#pragma once
// Where one chunk's encoder hands over to the next: the frame chosen from
// the samples, and whether the two encoders' frames fit together there.
#include "Mp3Frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirvex {

// Calls `each` with the offset and header of every frame in `mp3`; false
// when something else than whole frames is there.
template <class Each>
bool Frames(const std::vector<std::uint8_t> &mp3, Each each)
{
    std::size_t at = 0;
    while (at + 4 <= mp3.size()) {
        const auto header = ParseMp3Header(mp3.data() + at);
        if (!header || at + static_cast<std::size_t>(header->frameBytes) > mp3.size())
            return false;
        each(at, *header);
        at += static_cast<std::size_t>(header->frameBytes);
    }
    return at == mp3.size();
}

// The frame of a chunk's samples where it takes over, from `first` to
// `first` + `choices` - 1: the first without a jump in loudness around it,
// else the one with the smallest. `right` is null for one channel.
int ChooseJoin(const float *left, const float *right, std::size_t size, int frameSamples, int first,
               int choices);

// True when ChooseJoin takes `frame` as the first of its choices: no jump
// around it. It reads the samples up to frame + 2 only.
bool QuietJoin(const float *left, const float *right, std::size_t size, int frameSamples, int frame);

// True when `next` may follow `previous` in one stream: the same stream, a
// frame whose data begins in itself, and block types in a legal order
// (long or stop, then long or start; start or short, then short or stop).
bool JoinFits(const std::vector<std::uint8_t> &previous, const std::vector<std::uint8_t> &next);

} // namespace mirvex
