#pragma once

#include <cstdint>

// The one preview stream of the program: 0 at start, afterwards whatever the
// audio output returned for the last stream made, a failed value included,
// until the next Play frees it.
extern std::uint32_t PlayStream;
