#pragma once
// AAC in FLV to MP3 without FFmpeg: FAAD2 decodes, LAME encodes.
#include "AacDecoder.h"
#include "FlvReader.h"
#include "Mp3File.h"

namespace mirvex {

// After Probe said Aac: sets `decoder` up from the stream's first packet and
// makes the input the reader's. False when that packet is no config the
// decoder takes; the input is then for the converter.
bool StartAac(FlvReader &reader, AacDecoder &decoder);

// Thrown by EncodeAac when the sample rate changes midway, which one MP3
// stream cannot follow; the converter resamples it.
struct AacRateChanged {};

struct AacOutcome {
    double seconds = 0; // of audio decoded
    bool damaged = false; // packets were left out, or the rate changed
};

// Decodes the rest of the stream and encodes it into `file`, which it does
// not finish. A change of rate midway throws AacRateChanged when
// `rateChangeThrows`, else what follows it is resampled into the first
// rate's form, with a note.
AacOutcome EncodeAac(FlvReader &reader, AacDecoder &decoder, Mp3File &file, bool rateChangeThrows);

} // namespace mirvex
