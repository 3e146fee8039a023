#pragma once
#include "Input.h"
#include "Mp3Sink.h"

namespace mirvex {

// Copies the input's MP3 audio packet for packet into the sink and ends it.
// Packets that are not a whole MP3 frame are left out. A run of at least
// three frames of another rate or channel count (a second file joined on)
// is encoded again in the first frame's form; fewer are left out.
void Remux(Input &input, Mp3Sink &sink);

} // namespace mirvex
