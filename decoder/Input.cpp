/*
 * Feeds libavformat from open descriptors through its own read and seek callbacks and hands out
 * the packets of one audio stream. The constructor opens and probes the input; Read then delivers
 * packets until it returns false. A read error is not thrown but kept in readError_, from which
 * CutShortNote later words its message, so the note is meaningful only after the last Read.
 */
#include "Input.h"

#include "Failure.h"
#include "Progress.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvex {

int Input::ReadPacket(void *opaque, uint8_t *buf, int size)
{
    auto *self = static_cast<Input *>(opaque);
    for (;;) {
        const int fd = self->headFd_ >= 0 ? self->headFd_ : self->fd_;
        const ssize_t n = ::read(fd, buf, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        // The head descriptor is used up: reading goes on with fd_, so the demuxer sees one
        // unbroken stream.
        if (n == 0 && self->headFd_ >= 0) {
            ::close(self->headFd_);
            self->headFd_ = -1;
            continue;
        }
        // libavformat wants AVERROR_EOF at the end, not a count of 0.
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
}

int64_t Input::Seek(void *opaque, int64_t offset, int whence)
{
    return SeekFd(static_cast<Input *>(opaque)->fd_, offset, whence);
}

Input::Input(const std::string &path, int fd, int headFd) : path_(path), fd_(fd), headFd_(headFd)
{
    constexpr int kIoBufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    // Seeking is offered only without a head, whose bytes would shift the offsets of fd_, and only
    // when lseek works, which it does not on a pipe.
    if (buffer)
        io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, ReadPacket, nullptr,
                                 headFd < 0 && ::lseek(fd, 0, SEEK_CUR) >= 0 ? Seek : nullptr);
    format_ = io_ ? avformat_alloc_context() : nullptr;
    if (!format_) {
        if (io_)
            av_freep(&io_->buffer);
        else
            av_free(buffer);
        avio_context_free(&io_);
        throw Failure("out of memory");
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name only hints at the format; nothing is opened by it.
    const int rc = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
    try {
        // A failed open has already freed format_ and set it to null, which Release copes with.
        if (rc < 0)
            throw Failure("cannot read input " + Quoted(path) + ": " + AvError(rc));
        Probe();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        Release();
        throw;
    }
}

void Input::Probe()
{
    // The video's frame rate is of no use here; guessing it would mean
    // reading and decoding megabytes of video before the first audio packet.
    format_->fps_probe_size = 0;
    const int found = avformat_find_stream_info(format_, nullptr);
    if (found < 0)
        throw Failure("cannot read input " + Quoted(path_) + ": " + AvError(found));

    const int best = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0)
        throw Failure("input " + Quoted(path_) + " has no audio stream");
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != best)
            format_->streams[i]->discard = AVDISCARD_ALL;
    audio_ = format_->streams[best];
}

Input::~Input() { Release(); }

// The format goes first, as it still refers to io_; with custom I/O, closing it leaves io_ to be
// freed here. The buffer is taken from io_ because libavformat may have replaced the one first
// allocated. fd_ is left open.
void Input::Release()
{
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (headFd_ >= 0)
        ::close(headFd_);
    headFd_ = -1;
}

bool Input::Read(AVPacket *pkt)
{
    for (;;) {
        // Frees the packet of the previous round or call before it is filled again.
        av_packet_unref(pkt);
        const int rc = av_read_frame(format_, pkt);
        if (rc == AVERROR_EOF)
            return false;
        if (rc < 0) {
            readError_ = rc;
            return false;
        }
        // Checked although the other streams are set to be discarded, since a demuxer may still
        // return their packets.
        if (pkt->stream_index == audio_->index)
            return true;
    }
}

std::string Input::CutShortNote(double audioSeconds) const
{
    if (readError_ < 0)
        return "input " + Quoted(path_) + " is damaged after " + ClockText(audioSeconds) + " (" + AvError(readError_) +
               "); converted what could be read";
    // The container's own duration tells whether the audio ran to its end.
    if (format_->duration > 0) {
        const double whole = static_cast<double>(format_->duration) / AV_TIME_BASE;
        // Half a second of slack: of 60 seconds, 59.7 passes as complete and 59.4 is reported.
        if (audioSeconds < whole - 0.5)
            return "input " + Quoted(path_) + " is cut short: audio up to " + ClockText(audioSeconds) + " of " +
                   ClockText(whole) + "; converted what could be read";
    }
    return {};
}

} // namespace mirvex
