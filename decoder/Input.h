#pragma once
// The input file, opened through libavformat, reduced to its best audio
// stream: every other stream is skipped by the demuxer.
#include "Av.h"

#include <string>

namespace mirvex {

class Input {
public:
    // Opens and probes `path` (a local file; never standard input). Throws
    // Failure when it cannot be read or has no audio stream.
    explicit Input(const std::string &path);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    AVStream *Audio() const { return audio_; }

    // Fills `pkt` with the next packet of the audio stream. Returns false at
    // the end of the input, and also when reading fails further on: what was
    // read so far still counts.
    bool Read(AVPacket *pkt);

    // After the last Read: empty when the input was read to its end, else a
    // one-line note that it was cut short. `audioSeconds` is how much audio
    // came out of it.
    std::string CutShortNote(double audioSeconds) const;

private:
    void Probe();

    std::string path_;
    AVFormatContext *format_ = nullptr;
    AVStream *audio_ = nullptr;
    int readError_ = 0;
};

} // namespace mirvex
