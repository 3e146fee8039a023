#include "Input.h"

#include "Failure.h"
#include "Progress.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

extern "C" {
#include <libavutil/avstring.h>
}

namespace mirvex {

namespace {

// Containers whose audio lies in the one file. Playlists, concatenations,
// image sequences and the like name further inputs and are refused.
constexpr const char *kSingleFileFormats =
    "flv,live_flv,mov,matroska,avi,asf,mpegts,mpeg,ogg,wav,w64,aiff,caf,au,mp3,aac,ac3,eac3,dts,flac,"
    "amr,amrnb,amrwb,wv,ape,tta,mpc,mpc8,rm,nut,nsv,smjpeg,xwma,voc,gsm,loas,latm,truehd,mlp,dsf,iff,"
    "sox,shn,wsaud,mxf,gxf,dv,swf,vqf,tak,spdif,s337m";

// Probing stops after this much input, stream time or packets: enough for
// any container that states its streams, little enough that hostile input
// cannot make it read or decode for long.
constexpr int kProbeBytes = 2 * 1024 * 1024;
constexpr std::int64_t kProbeDuration = 5 * AV_TIME_BASE;
constexpr int kProbePackets = 500;

// Nothing the input names is ever opened: the decoder reads its one input.
int RefuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

} // namespace

int Input::ReadPacket(void *opaque, uint8_t *buf, int size)
{
    auto *self = static_cast<Input *>(opaque);
    for (;;) {
        const int fd = self->headFd_.valid() ? self->headFd_.get() : self->fd_;
        const ssize_t n = ::read(fd, buf, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0 && self->headFd_.valid()) {
            self->headFd_.reset();
            continue;
        }
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
}

int64_t Input::Seek(void *opaque, int64_t offset, int whence)
{
    return SeekFd(static_cast<Input *>(opaque)->fd_, offset, whence);
}

Input::Input(const std::string &path, int fd, UniqueFd headFd)
    : path_(path)
    , fd_(fd)
    , headFd_(std::move(headFd))
{
    constexpr int kIoBufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (buffer)
        io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, ReadPacket, nullptr,
                                 !headFd_.valid() && ::lseek(fd, 0, SEEK_CUR) >= 0 ? Seek : nullptr);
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
    format_->io_open = RefuseNestedOpen;
    format_->probesize = kProbeBytes;
    format_->max_analyze_duration = kProbeDuration;
    format_->max_probe_packets = kProbePackets;
    try {
        // Probed here, so that a format we do not take is named as such.
        const AVInputFormat *format = nullptr;
        const int probed = av_probe_input_buffer2(io_, &format, path.c_str(), nullptr, 0, kProbeBytes);
        if (probed < 0)
            throw Failure("cannot read input " + Quoted(path) + ": " + AvError(probed));
        if (av_match_list(format->name, kSingleFileFormats, ',') <= 0)
            throw Failure("cannot read input " + Quoted(path) + ": its format (" + format->name
                          + ") is not taken; only single media files are read");
        AVDictionary *options = nullptr;
        // No protocol at all: a nested open that bypasses io_open fails too.
        av_dict_set(&options, "protocol_whitelist", "none", 0);
        av_dict_set(&options, "format_whitelist", kSingleFileFormats, 0);
        // The name only hints at the format; nothing is opened by it.
        const int rc = avformat_open_input(&format_, path.c_str(), format, &options);
        av_dict_free(&options);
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

Input::~Input()
{
    Release();
}

void Input::Release()
{
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    headFd_.reset();
}

bool Input::Read(AVPacket *pkt)
{
    for (;;) {
        av_packet_unref(pkt);
        const int rc = av_read_frame(format_, pkt);
        if (rc == AVERROR_EOF)
            return false;
        if (rc < 0) {
            readError_ = rc;
            return false;
        }
        if (pkt->stream_index == audio_->index)
            return true;
    }
}

double Input::Duration() const
{
    return format_->duration > 0 ? static_cast<double>(format_->duration) / AV_TIME_BASE : 0.0;
}

std::string Input::CutShortNote(double audioSeconds) const
{
    if (readError_ < 0)
        return "input " + Quoted(path_) + " is damaged after " + ClockText(audioSeconds) + " ("
               + AvError(readError_) + "); converted what could be read";
    // The container's own duration tells whether the audio ran to its end;
    // one guessed from the first frames' bit rate (bare MP3 without an Info
    // frame) tells nothing when the bit rate changes.
    if (format_->duration > 0 && format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        const double whole = static_cast<double>(format_->duration) / AV_TIME_BASE;
        if (audioSeconds < whole - 0.5)
            return "input " + Quoted(path_) + " is cut short: audio up to " + ClockText(audioSeconds) + " of "
                   + ClockText(whole) + "; converted what could be read";
    }
    return {};
}

} // namespace mirvex
