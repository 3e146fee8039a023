#pragma once
// The MP3 file: mp3 muxer with an ID3v2.3 tag that holds only the title,
// written into an open file descriptor, reporting progress per packet.
#include "Av.h"
#include "Progress.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirvex {

struct FileSink;

class Mp3Sink {
public:
    // `fd` is an empty file open for reading and writing (the muxer seeks
    // back for its Xing header); `outputPath` names the title.
    Mp3Sink(int fd, const std::string &outputPath, Progress &progress);
    ~Mp3Sink();
    Mp3Sink(const Mp3Sink &) = delete;
    Mp3Sink &operator=(const Mp3Sink &) = delete;

    // The one audio stream; the caller fills its codecpar and time_base,
    // then calls Begin.
    AVStream *AddStream();
    void Begin();
    bool Begun() const { return begun_; }

    // Writes one packet whose timestamps are in the stream's time base;
    // takes its data. Throws Failure on a write error.
    void Write(AVPacket *pkt);

    // Completes the file and writes the last progress line. Throws Failure
    // on a write error or when no audio was written at all.
    void End();

    // Seconds of audio written so far.
    double Seconds() const { return seconds_; }

private:
    std::int64_t Bytes() const;

    struct FreeFormat {
        void operator()(AVFormatContext *format) const { avformat_free_context(format); }
    };
    struct FreeIo {
        void operator()(AVIOContext *io) const;
    };

    // Owned from the start, so a constructor that throws leaks nothing.
    std::unique_ptr<FileSink> file_;
    std::unique_ptr<AVIOContext, FreeIo> io_;
    std::unique_ptr<AVFormatContext, FreeFormat> format_;
    Progress &progress_;
    bool begun_ = false;
    std::int64_t packets_ = 0;
    std::int64_t firstPts_ = AV_NOPTS_VALUE;
    std::int64_t lastDts_ = AV_NOPTS_VALUE;
    double seconds_ = 0;
};

} // namespace mirvex
