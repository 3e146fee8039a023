/*
 * Backs the owning handles of Av.h with allocators and a check that turn FFmpeg's null and
 * negative results into Failure, and serves the seek callbacks of both the input and the output.
 */
#include "Av.h"

#include "Failure.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvex {

PacketPtr NewPacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p)
        throw Failure("out of memory");
    return p;
}

FramePtr NewFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f)
        throw Failure("out of memory");
    return f;
}

int64_t SeekFd(int fd, int64_t offset, int whence)
{
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE means nothing to lseek, which could reject the whole value, so it is masked
    // off.
    const off_t pos = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(errno) : static_cast<int64_t>(pos);
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void Check(int code, const std::string &what)
{
    if (code < 0)
        throw Failure(what + ": " + AvError(code));
}

} // namespace mirvex
