#pragma once
// The input, read through libavformat from an open descriptor, reduced to its
// best audio stream: every other stream is skipped by the demuxer.
#include "Av.h"
#include "common/UniqueFd.h"

#include <string>

namespace mirvex {

class Input {
public:
    // Probes the input read from `fd` (not its own) at its start, after the
    // bytes of `headFd` when it holds one (what was read from a pipe before;
    // closed once read). `path` names it in messages and hints at its
    // format. Throws Failure when it cannot be read or has no audio stream.
    Input(const std::string &path, int fd, UniqueFd headFd);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    AVStream *Audio() const { return audio_; }

    // The container's duration in seconds; 0 when it does not know it.
    double Duration() const;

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
    void Release();
    static int ReadPacket(void *opaque, uint8_t *buf, int size);
    static int64_t Seek(void *opaque, int64_t offset, int whence);

    std::string path_;
    int fd_ = -1;
    UniqueFd headFd_;
    AVIOContext *io_ = nullptr;
    AVFormatContext *format_ = nullptr;
    AVStream *audio_ = nullptr;
    int readError_ = 0;
};

} // namespace mirvex
