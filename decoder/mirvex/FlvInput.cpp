// FlvReader's input: the buffer it reads into, skipping, and the copy of
// what a pipe delivered that it keeps while probing, for another reader.
#include "FlvReader.h"

#include "Failure.h"
#include "FlvLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirvex {

using namespace flv;

namespace {

// Skips longer than this use lseek instead of reading.
constexpr std::uint64_t kSeekSkip = 256 * 1024;

} // namespace

FlvReader::FlvReader(int fd, std::string path)
    : fd_(fd)
    , path_(std::move(path))
    , buffer_(new std::uint8_t[kBufferSize])
{
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::lseek(fd_, 0, SEEK_CUR) == 0) {
        seekable_ = true;
        fileSize_ = static_cast<std::uint64_t>(st.st_size);
    }
}

FlvReader::~FlvReader() = default;

void FlvReader::Compact()
{
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    bufferAt_ += begin_;
    end_ -= begin_;
    begin_ = 0;
}

bool FlvReader::Fill()
{
    if (eof_)
        return false;
    if (end_ == kBufferSize)
        Compact(); // callers never ask for more than the buffer holds
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get() + end_, std::min(kBufferSize - end_, readSize_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure("cannot read input " + Quoted(path_) + ": " + std::strerror(errno));
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (headFd_.valid()) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w =
                    ::write(headFd_.get(), buffer_.get() + end_ + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    throw Failure("cannot keep the start of input " + Quoted(path_) + ": "
                                  + std::strerror(errno));
                done += w;
            }
        }
        end_ += static_cast<std::size_t>(n);
        readSize_ = std::min(readSize_ * 2, kBufferSize);
        return true;
    }
}

bool FlvReader::Ensure(std::size_t n)
{
    while (Available() < n) {
        if (begin_ + n > kBufferSize)
            Compact();
        if (!Fill())
            return false;
    }
    return true;
}

bool FlvReader::Skip(std::uint64_t n)
{
    if (n <= Available()) {
        begin_ += static_cast<std::size_t>(n);
        return true;
    }
    n -= Available();
    bufferAt_ += end_;
    begin_ = end_ = 0;
    if (seekable_ && n > kSeekSkip) {
        // Never past the end: a size from a damaged header may be anything.
        if (bufferAt_ + n > fileSize_) {
            eof_ = true;
            return false;
        }
        if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0)
            throw Failure("cannot read input " + Quoted(path_) + ": " + std::strerror(errno));
        bufferAt_ += n;
        return true;
    }
    while (n > 0) {
        if (!Fill())
            return false;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, Available()));
        n -= take;
        begin_ += take;
        if (begin_ == end_) {
            bufferAt_ += end_;
            begin_ = end_ = 0;
        }
    }
    return true;
}

void FlvReader::KeepHead()
{
    if (!seekable_) {
        // What a pipe delivers cannot be read twice: keep a copy while
        // probing, in case another reader takes over.
        headFd_.reset(::memfd_create("mirvex-input-head", MFD_CLOEXEC));
        if (!headFd_.valid())
            throw Failure(std::string("cannot keep the start of the input: ") + std::strerror(errno));
    }
}

void FlvReader::KeepInput()
{
    headFd_.reset();
}

UniqueFd FlvReader::Rewind()
{
    if (seekable_) {
        if (::lseek(fd_, 0, SEEK_SET) != 0)
            throw Failure("cannot read input " + Quoted(path_) + ": " + std::strerror(errno));
        return {};
    }
    if (::lseek(headFd_.get(), 0, SEEK_SET) != 0)
        throw Failure(std::string("cannot keep the start of the input: ") + std::strerror(errno));
    return std::move(headFd_);
}

} // namespace mirvex
