#pragma once
#include "Input.h"
#include "Mp3Sink.h"

#include <functional>

namespace mirvex {

// Decodes the input's audio, resamples it where MP3 needs that and encodes
// it with LAME at 192 kbit/s (source rate when MP3 allows it, else the
// nearest one; mono stays mono, everything else becomes stereo), then ends
// the sink. `decoderOpen` runs once the decoder is open, before the first
// packet is read.
void Transcode(Input &input, Mp3Sink &sink, const std::function<void()> &decoderOpen);

} // namespace mirvex
