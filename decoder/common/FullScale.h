#pragma once
#include <algorithm>

namespace mirvex {

// Damaged input may decode to samples far past full scale, or to NaN and
// infinities, on which LAME goes wrong: NaN becomes 0, the rest is clipped
// to [-1, 1].
inline float FullScale(float x)
{
    return x == x ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
}

} // namespace mirvex
