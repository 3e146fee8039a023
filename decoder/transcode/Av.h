#pragma once
// Owning handles for the FFmpeg objects the decoder uses.
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace mirvex {

struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;

// Allocators that throw Failure instead of returning null.
PacketPtr NewPacket();
FramePtr NewFrame();

// FFmpeg's text for an error code.
std::string AvError(int code);

// An AVIOContext seek callback's work on a plain descriptor, AVSEEK_SIZE included.
int64_t SeekFd(int fd, int64_t offset, int whence);

// Throws Failure("<what>: <error text>") when `code` is negative.
void Check(int code, const std::string &what);

} // namespace mirvex
