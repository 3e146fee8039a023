#pragma once
// Whether an AAC stream in FLV changes its sample rate midway, known before
// the work starts: one MP3 has one rate, so such an input goes to the
// converter, and once the sandbox is on, nothing can be started any more.
#include <string>

namespace mirvex {

// Reads the FLV file at `path` once more, from a descriptor of its own, and
// says whether a later AAC config that the decoder takes names another rate
// than the first. False when it cannot tell (the file cannot be read).
bool AacRateChangesMidway(const std::string &path);

} // namespace mirvex
