#include "FlvReader.h"

#include "Failure.h"
#include "Progress.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvex {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Tags up to this size are checked whole in the buffer before use; larger
// ones (rare, and never audio in practice) are streamed.
constexpr std::size_t kWholeTag = kBufferSize / 2;
// While looking for the next good tag after damage, only small ones count.
constexpr std::size_t kResyncTag = 64 * 1024;
// Skips longer than this use lseek instead of reading.
constexpr std::uint64_t kSeekSkip = 256 * 1024;

// The layout, with flvdec.c's names: a file header, then tags, each of a
// header, its data and a back-pointer; the first back-pointer stands before
// the first tag.
constexpr std::size_t kFileHeaderSize = 9;
constexpr std::size_t kHeaderSizeAt = 5; // the file header's own size, 4 bytes
constexpr std::size_t kTagHeaderSize = 11;
constexpr std::size_t kDataSizeAt = 1; // in the tag header, 3 bytes
constexpr std::size_t kStreamIdAt = 8; // in the tag header, 3 bytes, always 0
constexpr std::size_t kBackPointerSize = 4;
// An audio tag's data starts with the sound byte (codec, rate, sample size,
// channels); AAC data then has its packet type (0 config, 1 raw frame).
constexpr std::size_t kSoundByteSize = 1;
constexpr std::size_t kAacPacketTypeSize = 1;

constexpr int kAudio = 8, kVideo = 9, kScript = 18; // FLV_TAG_TYPE_*
constexpr int kTagTypeMask = 0x1f; // the bits above are flags (encryption)
constexpr std::size_t kTimeAt = 4; // in the tag header, 3 bytes, then
constexpr std::size_t kTimeHighAt = 7; // the time's upper 8 bits
// The sound byte's upper four bits name the codec (FLV_CODECID_* in FFmpeg's
// flv.h, there shifted into place).
constexpr int kSoundFormatShift = 4;
constexpr int kFormatMp3 = 2, kFormatAac = 10, kFormatMp3At8k = 14;
// An AAC tag's packet type.
constexpr std::uint8_t kAacConfig = 0, kAacRaw = 1;

std::uint32_t Be(const std::uint8_t *p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

int SoundFormat(std::uint8_t soundByte)
{
    return soundByte >> kSoundFormatShift;
}

bool Mp3Format(std::uint8_t soundByte)
{
    const int format = SoundFormat(soundByte);
    return format == kFormatMp3 || format == kFormatMp3At8k;
}

bool AacFormat(std::uint8_t soundByte)
{
    return SoundFormat(soundByte) == kFormatAac;
}

bool TagType(int type)
{
    return type == kAudio || type == kVideo || type == kScript;
}

// The back-pointer after a tag of `size` data bytes, with the slack FFmpeg
// allows for writers that count it differently.
bool BackPointerFits(std::uint32_t value, std::uint32_t size)
{
    return value == size + kTagHeaderSize || value == size + kTagHeaderSize - 1 || value == size;
}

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

// True when the tag header at the read position looks right and, where its
// back-pointer is in reach (tags up to `limit` bytes), that agrees. At the
// end of the input a tag cut short is taken as it is, unless resyncing.
bool FlvReader::Checks(std::size_t limit)
{
    const std::uint8_t *p = buffer_.get() + begin_;
    const int type = p[0];
    if (!TagType(type) || Be(p + kStreamIdAt, 3) != 0)
        return false;
    const std::uint32_t size = Be(p + kDataSizeAt, 3);
    const std::size_t whole = kTagHeaderSize + std::size_t{size} + kBackPointerSize;
    if (whole > limit)
        return limit == kWholeTag; // too large to check here; taken on trust
    if (!Ensure(whole))
        return limit == kWholeTag;
    return BackPointerFits(Be(buffer_.get() + begin_ + kTagHeaderSize + size, 4), size);
}

// True when a whole tag of at most kResyncTag bytes, that checks out, lies
// at `p`, with `available` bytes in view.
bool FlvReader::TagAt(const std::uint8_t *p, std::size_t available)
{
    if (available < kTagHeaderSize + kBackPointerSize)
        return false;
    const int type = p[0];
    if (!TagType(type) || Be(p + kStreamIdAt, 3) != 0)
        return false;
    const std::uint32_t size = Be(p + kDataSizeAt, 3);
    const std::size_t whole = kTagHeaderSize + std::size_t{size} + kBackPointerSize;
    return whole <= kResyncTag && whole <= available
           && BackPointerFits(Be(p + kTagHeaderSize + size, 4), size);
}

// True when the tag at `p` checks out (TagAt) and so does the one after it,
// as far as it is in view (`available` bytes from `p`, `end`: the input
// ends there): a position in damaged data rarely passes both.
bool FlvReader::TwoTagsAt(const std::uint8_t *p, std::size_t available, bool end)
{
    if (!TagAt(p, available))
        return false;
    const std::size_t first = kTagHeaderSize + std::size_t{Be(p + kDataSizeAt, 3)} + kBackPointerSize;
    const std::uint8_t *next = p + first;
    const std::size_t left = available - first;
    if (left < kTagHeaderSize)
        return end; // nothing follows, or cut short in its header
    if (!TagType(next[0]) || Be(next + kStreamIdAt, 3) != 0)
        return false;
    const std::uint32_t size = Be(next + kDataSizeAt, 3);
    if (kTagHeaderSize + std::size_t{size} + kBackPointerSize > left)
        return end || first + kTagHeaderSize + size + kBackPointerSize > kResyncTag;
    return BackPointerFits(Be(next + kTagHeaderSize + size, 4), size);
}

// At a tag that claims more than the input has left, or more than a pipe
// lets us check: true, and at the next two tags that check out, when they
// follow within half a buffer; else the tag is taken as it is, and the read
// position stays.
bool FlvReader::TagAhead()
{
    Ensure(kWholeTag);
    for (std::size_t at = begin_ + 1; at + kTagHeaderSize + kBackPointerSize <= end_; ++at) {
        if (TwoTagsAt(buffer_.get() + at, end_ - at, eof_)) {
            begin_ = at;
            damaged_ = true;
            return true;
        }
    }
    return false;
}

void FlvReader::Resync()
{
    damaged_ = true;
    ++begin_;
    while (Ensure(kTagHeaderSize + kBackPointerSize)) {
        if (Checks(kResyncTag)) {
            // The tag after it in view, as far as the input reaches.
            Ensure(kResyncTag);
            if (TwoTagsAt(buffer_.get() + begin_, Available(), eof_))
                return;
        }
        ++begin_;
    }
    begin_ = end_;
}

bool FlvReader::ReadTag(Tag &tag)
{
    for (;;) {
        if (!Ensure(kTagHeaderSize)) {
            if (Available() > 0)
                cutShort_ = true;
            begin_ = end_;
            return false;
        }
        if (!Checks(kWholeTag)) {
            Resync();
            continue;
        }
        const std::uint8_t *p = buffer_.get() + begin_;
        tag.type = p[0];
        tag.size = Be(p + kDataSizeAt, 3);
        // A size past the end of the input is damage when good tags follow
        // (a broken size, files joined); else the input is cut short here.
        const std::uint64_t claimed = kTagHeaderSize + std::uint64_t{tag.size};
        const bool pastEnd =
            seekable_ ? bufferAt_ + begin_ + claimed > fileSize_ : eof_ && Available() < claimed;
        if (pastEnd && TagAhead())
            continue;
        // From a pipe a large tag's back-pointer is out of reach: it is
        // taken only when no two good tags follow within half a buffer,
        // as a file's is only when its back-pointer agrees.
        if (!seekable_ && !pastEnd && kTagHeaderSize + std::uint64_t{tag.size} + kBackPointerSize > kWholeTag
            && TagAhead())
            continue;
        if (seekable_ && kTagHeaderSize + std::uint64_t{tag.size} + kBackPointerSize > kWholeTag) {
            // A large tag's back-pointer lies beyond the buffer: read it
            // where it is, if the file reaches that far.
            const std::uint64_t at = bufferAt_ + begin_ + kTagHeaderSize + tag.size;
            std::uint8_t back[kBackPointerSize];
            if (at + kBackPointerSize <= fileSize_
                && (::pread(fd_, back, kBackPointerSize, static_cast<off_t>(at)) != kBackPointerSize
                    || !BackPointerFits(Be(back, 4), tag.size))) {
                Resync();
                continue;
            }
        }
        return true;
    }
}

double FlvReader::Duration() const
{
    if (duration_ > 0)
        return duration_;
    if (!seekable_ || fileSize_ < kFileHeaderSize + kTagHeaderSize + kBackPointerSize)
        return 0;
    // The last back-pointer gives the last tag's size, its header the time.
    std::uint8_t back[kBackPointerSize];
    if (::pread(fd_, back, kBackPointerSize, static_cast<off_t>(fileSize_ - kBackPointerSize))
        != kBackPointerSize)
        return 0;
    const std::uint64_t size = Be(back, 4);
    if (size < kTagHeaderSize || size + kBackPointerSize > fileSize_ - kFileHeaderSize)
        return 0;
    std::uint8_t header[kTagHeaderSize];
    const std::uint64_t at = fileSize_ - kBackPointerSize - size;
    if (::pread(fd_, header, kTagHeaderSize, static_cast<off_t>(at)) != kTagHeaderSize)
        return 0;
    const int type = header[0] & kTagTypeMask;
    if (!TagType(type) || Be(header + kStreamIdAt, 3) != 0)
        return 0;
    const std::uint32_t ms = Be(header + kTimeAt, 3) | std::uint32_t{header[kTimeHighAt]} << 24;
    return ms / 1000.0;
}

void FlvReader::ReadScript(const Tag &tag)
{
    // onMetaData's "duration": a key of length 8, then a number (type 0)
    // of 8 bytes, big-endian.
    if (duration_ > 0 || kTagHeaderSize + std::size_t{tag.size} > Available())
        return;
    static constexpr std::uint8_t kKey[] = {0, 8, 'd', 'u', 'r', 'a', 't', 'i', 'o', 'n', 0};
    const std::uint8_t *data = buffer_.get() + begin_ + kTagHeaderSize;
    const std::uint8_t *end = data + tag.size;
    const std::uint8_t *at = std::search(data, end, std::begin(kKey), std::end(kKey));
    if (end - at < static_cast<std::ptrdiff_t>(sizeof kKey + 8))
        return;
    const std::uint64_t bits = std::uint64_t{Be(at + sizeof kKey, 4)} << 32 | Be(at + sizeof kKey + 4, 4);
    const double seconds = std::bit_cast<double>(bits);
    if (std::isfinite(seconds) && seconds > 0 && seconds < 1e7)
        duration_ = seconds;
}

FlvReader::Content FlvReader::Probe()
{
    if (!seekable_) {
        // What a pipe delivers cannot be read twice: keep a copy while
        // probing, in case another reader takes over.
        headFd_.reset(::memfd_create("mirvex-input-head", MFD_CLOEXEC));
        if (!headFd_.valid())
            throw Failure(std::string("cannot keep the start of the input: ") + std::strerror(errno));
    }
    if (!Ensure(kFileHeaderSize) || std::memcmp(buffer_.get() + begin_, "FLV", 3) != 0)
        return Content::NotFlv;
    const std::uint32_t headerSize =
        std::max<std::uint32_t>(Be(buffer_.get() + begin_ + kHeaderSizeAt, 4), kFileHeaderSize);
    if (!Skip(headerSize) || !Skip(kBackPointerSize))
        return Content::NoAudio;
    Tag tag;
    while (ReadTag(tag)) {
        if (tag.type == kAudio && tag.size > 0) {
            if (!Ensure(kTagHeaderSize + kSoundByteSize))
                return Content::NoAudio;
            haveTag_ = true;
            tag_ = tag;
            switch (MostAudio()) {
            case Content::Aac: return Content::Aac;
            case Content::Mp3: KeepInput(); return Content::Mp3;
            default: return Content::OtherAudio;
            }
        }
        if (!SkipTag(tag))
            cutShort_ = true;
    }
    return Content::NoAudio;
}

// At the first audio tag with data: what most of the first few audio tags
// in the buffer hold, MP3, AAC or other audio, so that one damaged sound
// byte does not decide for the whole input. Reads nothing more: a slow pipe
// must not hold the start up. The read position stays.
FlvReader::Content FlvReader::MostAudio()
{
    constexpr int kLooked = 5;
    int aac = 0, mp3 = 0, other = 0;
    std::size_t at = begin_;
    for (int seen = 0; seen < kLooked && at + kTagHeaderSize + kSoundByteSize <= end_;) {
        const std::uint8_t *p = buffer_.get() + at;
        if (!TagType(p[0]) || Be(p + kStreamIdAt, 3) != 0)
            break;
        const std::uint32_t size = Be(p + kDataSizeAt, 3);
        if (p[0] == kAudio && size > 0) {
            const std::uint8_t sound = p[kTagHeaderSize];
            ++(AacFormat(sound) ? aac : Mp3Format(sound) ? mp3 : other);
            ++seen;
        }
        at += kTagHeaderSize + std::size_t{size} + kBackPointerSize;
    }
    const std::uint8_t first = buffer_[begin_ + kTagHeaderSize];
    const int firstCount = AacFormat(first) ? aac : Mp3Format(first) ? mp3 : other;
    const int most = std::max({aac, mp3, other});
    if (firstCount < most && other < most)
        return aac == most ? Content::Aac : Content::Mp3;
    return AacFormat(first) ? Content::Aac : Mp3Format(first) ? Content::Mp3 : Content::OtherAudio;
}

void FlvReader::KeepInput()
{
    headFd_.reset();
}

// Passes over a tag that is not wanted, reading a script tag on the way.
bool FlvReader::SkipTag(const Tag &tag)
{
    if (tag.type == kScript)
        ReadScript(tag);
    if (!Skip(kTagHeaderSize + std::uint64_t{tag.size}))
        return false;
    Skip(kBackPointerSize);
    return true;
}

// The tag Probe stopped at, else the next one.
bool FlvReader::NextTag(Tag &tag)
{
    if (!haveTag_)
        return ReadTag(tag);
    tag = tag_;
    haveTag_ = false;
    return true;
}

// The walk both readers share: every tag but audio with data is passed over.
bool FlvReader::NextAudioTag(Tag &tag)
{
    for (;;) {
        if (!NextTag(tag))
            return false;
        if (tag.type == kAudio && tag.size > 0) {
            if (Ensure(kTagHeaderSize + kSoundByteSize))
                return true;
            cutShort_ = true;
            begin_ = end_;
            return false;
        }
        if (!SkipTag(tag)) {
            cutShort_ = true;
            return false;
        }
    }
}

bool FlvReader::NextAac(AacPacket &packet)
{
    constexpr std::size_t kAacHeaderSize = kSoundByteSize + kAacPacketTypeSize;
    for (;;) {
        Tag tag;
        if (!NextAudioTag(tag))
            return false;
        const std::size_t whole = kTagHeaderSize + std::size_t{tag.size};
        if (AacFormat(buffer_[begin_ + kTagHeaderSize])) {
            if (whole + kBackPointerSize > kWholeTag) {
                // Far larger than any AAC frame: a broken size. Go on from
                // the next tag that checks out.
                Resync();
                continue;
            } else {
                // The whole tag is in the buffer, so its bytes stay put until
                // the next read.
                if (!Ensure(whole)) {
                    cutShort_ = true;
                    begin_ = end_;
                    return false;
                }
                const std::uint8_t *p = buffer_.get() + begin_ + kTagHeaderSize;
                // A tag of the sound byte alone holds nothing, as an empty
                // one; an unknown packet type is damage.
                const std::uint8_t packetType = p[kSoundByteSize];
                const bool known =
                    tag.size >= kAacHeaderSize && (packetType == kAacConfig || packetType == kAacRaw);
                if (known) {
                    packet.config = packetType == kAacConfig;
                    packet.data = p + kAacHeaderSize;
                    packet.size = tag.size - kAacHeaderSize;
                }
                damaged_ = damaged_ || (tag.size >= kAacHeaderSize && !known);
                // Only the end of the input leaves no room for the back-pointer.
                begin_ = Available() >= whole + kBackPointerSize ? begin_ + whole + kBackPointerSize : end_;
                if (known)
                    return true;
                continue;
            }
        }
        // Another codec's tag among the stream's: damage, passed over.
        damaged_ = true;
        if (!SkipTag(tag)) {
            cutShort_ = true;
            return false;
        }
    }
}

bool FlvReader::NextMp3(const std::uint8_t *&data, std::size_t &size)
{
    for (;;) {
        if (payloadLeft_ > 0) {
            if (Available() == 0) {
                bufferAt_ += end_;
                begin_ = end_ = 0;
                if (!Fill()) {
                    cutShort_ = true;
                    payloadLeft_ = 0;
                    return false;
                }
            }
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(payloadLeft_, Available()));
            data = buffer_.get() + begin_;
            size = n;
            begin_ += n;
            payloadLeft_ -= n;
            if (payloadLeft_ == 0)
                Skip(kBackPointerSize); // a missing last one is no loss
            return true;
        }
        Tag tag;
        if (!NextAudioTag(tag))
            return false;
        if (!Mp3Format(buffer_[begin_ + kTagHeaderSize])) {
            damaged_ = true;
            if (!SkipTag(tag)) {
                cutShort_ = true;
                return false;
            }
            continue;
        }
        begin_ += kTagHeaderSize + kSoundByteSize;
        payloadLeft_ = tag.size - kSoundByteSize;
        if (payloadLeft_ == 0)
            Skip(kBackPointerSize);
    }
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

std::string FlvReader::Note(double audioSeconds, bool badAudio) const
{
    const std::string reached = "audio up to " + ClockText(audioSeconds);
    // Audio up to the stated length is not cut short, whatever was missing
    // at the end.
    const bool whole = duration_ > 0 && audioSeconds >= duration_ - 0.5;
    if (cutShort_ && !whole)
        return "input " + Quoted(path_) + " is cut short: " + reached
               + (duration_ > 0 ? " of " + ClockText(duration_) : std::string())
               + "; converted what could be read";
    if (damaged_ || badAudio || cutShort_)
        return "input " + Quoted(path_) + " is damaged; left out what could not be read, " + reached;
    if (duration_ > 0 && audioSeconds < duration_ - 0.5)
        return "input " + Quoted(path_) + " is cut short: " + reached + " of " + ClockText(duration_)
               + "; converted what could be read";
    return {};
}

} // namespace mirvex
