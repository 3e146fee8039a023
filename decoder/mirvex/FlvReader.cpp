// FlvReader: what an input holds (the probe) and its audio, tag by tag.
#include "FlvReader.h"

#include "Failure.h"
#include "FlvLayout.h"
#include "Progress.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace mirvex {

using namespace flv;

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
    KeepHead();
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
