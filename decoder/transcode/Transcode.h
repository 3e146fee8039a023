#pragma once
#include "Input.h"
#include "Mp3Sink.h"

namespace mirvex {

// Decodes the input's audio, resamples it where MP3 needs that and encodes
// it with LAME at 192 kbit/s (source rate when MP3 allows it, else the
// nearest one; mono stays mono, everything else becomes stereo), then ends
// the sink.
void Transcode(Input &input, Mp3Sink &sink);

} // namespace mirvex
