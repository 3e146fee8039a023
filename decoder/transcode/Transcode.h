#pragma once
#include "Input.h"
#include "Mp3Frame.h"
#include "Mp3Sink.h"

#include <cstdint>
#include <memory>

namespace mirvex {

// Decodes the input's audio, resamples it where MP3 needs that and encodes
// it with LAME at 192 kbit/s (source rate when MP3 allows it, else the
// nearest one; mono stays mono, everything else becomes stereo), then ends
// the sink.
void Transcode(Input &input, Mp3Sink &sink);

// MP3 frames of another form than the file's (a second stream joined on),
// decoded and encoded again in the file's form, into the sink's stream.
class Mp3Reform {
public:
    // `form`: a frame of the file's stream; `startPts`: where the encoded
    // frames begin, in samples at its rate.
    Mp3Reform(Mp3Sink &sink, AVStream *stream, const Mp3Header &form, std::int64_t startPts);
    ~Mp3Reform();
    Mp3Reform(const Mp3Reform &) = delete;
    Mp3Reform &operator=(const Mp3Reform &) = delete;

    // One frame of the other stream.
    void Add(const AVPacket *pkt);
    // Encodes what is left.
    void Finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

} // namespace mirvex
