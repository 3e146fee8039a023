#pragma once
// Whether an AAC stream in FLV changes its sample rate midway, known before
// the work starts: one MP3 has one rate, so such an input goes to the
// converter, which the trusted part starts when the parsing part asks.
#include <string>

namespace mirvex {

// Reads the FLV file open as `fd` once more from its start, in the sandbox,
// and says whether a later AAC config that the decoder takes names another
// rate than the first; the descriptor's offset is put back afterwards, so
// the run's own reader goes on where it was. `path` names it in messages.
// False when it cannot tell (the file cannot be read or seeked).
bool AacRateChangesMidway(int fd, const std::string &path);

} // namespace mirvex
