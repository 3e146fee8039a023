/*
 * Lets FFmpeg's mp3 muxer write to a plain file descriptor through an AVIOContext of its own. The
 * caller fills in the stream from AddStream, calls Begin for the header, Write for each packet and
 * End for the trailer, in that order, since the header is made from the stream's parameters.
 * Output is buffered, so a failed write may show only later, in io_->error. Write also keeps the
 * timestamps rising and measures the audio for Progress.
 */
#include "Mp3Sink.h"

#include "Failure.h"
#include "Mp3Frame.h"
#include "Title.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvex {

struct FileSink {
    int fd = -1;
    std::int64_t end = 0; // furthest byte written
};

namespace {

constexpr int kIoBufferSize = 64 * 1024;

int WritePacket(void *opaque, uint8_t *buf, int size)
{
    auto *file = static_cast<FileSink *>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(file->fd, buf + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR(EIO);
        done += static_cast<int>(n);
    }
    // The offset just after this write, so pos - done below is where it began, also when the muxer
    // has seeked back to rewrite its Xing header.
    const off_t pos = ::lseek(file->fd, 0, SEEK_CUR);
    // A rewrite near the start must not lower the mark.
    if (pos > file->end)
        file->end = pos;
    // Start writing it to disk now, so the fsync at the end finds little left.
    ::sync_file_range(file->fd, pos - done, done, SYNC_FILE_RANGE_WRITE);
    return done;
}

int64_t Seek(void *opaque, int64_t offset, int whence)
{
    return SeekFd(static_cast<FileSink *>(opaque)->fd, offset, whence);
}

} // namespace

Mp3Sink::Mp3Sink(int fd, const std::string &outputPath, Progress &progress)
    : progress_(progress)
{
    file_ = std::make_unique<FileSink>();
    file_->fd = fd;
    AVFormatContext *format = nullptr;
    Check(avformat_alloc_output_context2(&format, nullptr, "mp3", nullptr), "cannot make an MP3 file");
    format_.reset(format);

    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (!buffer)
        throw Failure("out of memory");
    io_.reset(avio_alloc_context(buffer, kIoBufferSize, 1, file_.get(), nullptr, WritePacket, Seek));
    if (!io_) {
        // The I/O context did not take the buffer over, so it is still ours to free.
        av_free(buffer);
        throw Failure("out of memory");
    }
    format_->pb = io_.get();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // No "encoder" tag, no library version in the Xing header.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    // Fill the I/O buffer instead of writing every packet on its own.
    format_->flush_packets = 0;

    const std::string title = TitleFor(outputPath);
    if (!title.empty() && IsUtf8(title))
        av_dict_set(&format_->metadata, "title", title.c_str(), 0);
}

// The muxer's context goes first (it points at the I/O context), as the
// members' order makes it.
Mp3Sink::~Mp3Sink() = default;

void Mp3Sink::FreeIo::operator()(AVIOContext *io) const
{
    // FFmpeg may have replaced the buffer given at the start, so the one the context now holds is
    // freed; avio_context_free leaves it alone.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

AVStream *Mp3Sink::AddStream()
{
    AVStream *st = avformat_new_stream(format_.get(), nullptr);
    if (!st)
        throw Failure("out of memory");
    return st;
}

void Mp3Sink::Begin()
{
    AVDictionary *options = nullptr;
    av_dict_set(&options, "id3v2_version", "3", 0);
    const int rc = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    Check(rc, "cannot write the MP3 header");
    begun_ = true;
}

std::int64_t Mp3Sink::Bytes() const
{
    // avio_tell includes bytes still in the buffer, which end does not know yet; after a seek back
    // it is the smaller of the two, and end holds the size.
    const std::int64_t pos = avio_tell(io_.get());
    return pos > file_->end ? pos : file_->end;
}

void Mp3Sink::Write(AVPacket *pkt)
{
    const AVRational tb = format_->streams[0]->time_base;
    if (pkt->pts != AV_NOPTS_VALUE) {
        if (firstPts_ == AV_NOPTS_VALUE)
            firstPts_ = pkt->pts;
        // Measured from the first packet, so a late start does not count: with a time base of
        // 1/44100, first pts 1000, pts 2152 and duration 1152 give 2304/44100, about 0.05 s.
        const double end = static_cast<double>(pkt->pts - firstPts_ + pkt->duration) * av_q2d(tb);
        if (end > seconds_)
            seconds_ = end;
    } else {
        seconds_ += static_cast<double>(pkt->duration) * av_q2d(tb);
    }
    // The muxer refuses time going backwards; damaged inputs do that.
    if (pkt->dts != AV_NOPTS_VALUE && lastDts_ != AV_NOPTS_VALUE && pkt->dts <= lastDts_) {
        // After a last dts of 5000, a packet with dts 4000 and pts 4500 goes out with both at
        // 5001; pts is raised too because it may not lie before dts.
        pkt->dts = lastDts_ + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts)
            pkt->pts = pkt->dts;
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        lastDts_ = pkt->dts;
    pkt->stream_index = 0;
    pkt->pos = -1;

    // This takes the packet's data and leaves it blank, so whatever is needed from it is read
    // above.
    Check(av_interleaved_write_frame(format_.get(), pkt), "cannot write output");
    if (io_->error < 0)
        Check(io_->error, "cannot write output");
    ++packets_;
    progress_.Update(Bytes(), seconds_);
}

void Mp3Sink::End()
{
    // Without Begin the count is 0; checked first, because a trailer may not be written where no
    // header was.
    if (const char *problem = TooLittleAudio(begun_ ? packets_ : 0))
        throw Failure(problem);
    Check(av_write_trailer(format_.get()), "cannot write output");
    avio_flush(io_.get());
    if (io_->error < 0)
        Check(io_->error, "cannot write output");
    progress_.Finish(Bytes(), seconds_);
}

} // namespace mirvex
