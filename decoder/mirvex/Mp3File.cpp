#include "Mp3File.h"

#include "Crc16.h"
#include "Failure.h"
#include "Title.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mirvex {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// From "Info" to the end of the LAME tag's CRC.
constexpr int kInfoSize = 156;
constexpr int kTocSize = 100;

void PutBe(std::uint8_t *p, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        p[i] = static_cast<std::uint8_t>(value);
}

void Append(std::vector<std::uint8_t> &out, const std::string &text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// UTF-16LE of valid UTF-8.
void AppendUtf16(std::vector<std::uint8_t> &out, const std::string &text)
{
    const auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        std::uint32_t code = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k)
            code = code << 6 | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        i += 1 + more;
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 | code >> 10);
            put(0xDC00 | (code & 0x3FF));
        } else {
            put(code);
        }
    }
}

} // namespace

std::vector<std::uint8_t> Id3Tag(const std::string &outputPath)
{
    std::vector<std::uint8_t> body;
    const std::string title = TitleFor(outputPath);
    if (!title.empty() && IsUtf8(title)) {
        std::vector<std::uint8_t> text;
        if (std::all_of(title.begin(), title.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            text.push_back(0); // ISO-8859-1
            Append(text, title);
            text.push_back(0);
        } else {
            text.insert(text.end(), {1, 0xFF, 0xFE}); // UTF-16 with byte order mark
            AppendUtf16(text, title);
            text.insert(text.end(), {0, 0});
        }
        Append(body, "TIT2");
        body.resize(body.size() + 6);
        PutBe(body.data() + 4, static_cast<std::uint32_t>(text.size()), 4); // not sync-safe in 2.3
        body.insert(body.end(), text.begin(), text.end());
    }
    body.resize(body.size() + 10); // padding

    std::vector<std::uint8_t> tag{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        tag[6 + i] = static_cast<std::uint8_t>(size >> (7 * (3 - i)) & 0x7F);
    // Grown, then copied into: GCC 12's -Warray-bounds misreads an insert
    // into the fixed-size start as a write past it.
    tag.resize(tag.size() + body.size());
    std::copy(body.begin(), body.end(), tag.begin() + 10);
    return tag;
}

Mp3File::Mp3File(int fd, std::string outputPath, Progress &progress)
    : fd_(fd)
    , path_(std::move(outputPath))
    , progress_(progress)
    , buffer_(new std::uint8_t[kBufferSize])
{
}

void Mp3File::Fail(int err) const
{
    throw Failure("cannot write output " + Quoted(path_) + ": " + std::strerror(err));
}

void Mp3File::Flush()
{
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // Start writing it to disk now, while the next block is read: the fsync
    // that makes the file durable then finds little left to do. Only a hint;
    // file systems without it lose nothing.
    ::sync_file_range(fd_, written_, static_cast<off_t>(used_), SYNC_FILE_RANGE_WRITE);
    written_ += static_cast<std::int64_t>(used_);
    used_ = 0;
}

void Mp3File::Start(const Mp3Header &first)
{
    const std::vector<std::uint8_t> tag = Id3Tag(path_);
    std::memcpy(buffer_.get(), tag.data(), tag.size());
    used_ = tag.size();
    rate_ = first.sampleRate;

    // An empty frame of the stream's version, rate and channels, at the bit
    // rate nearest to the first frame's that leaves room for the Info data.
    static constexpr int kMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int *rates = first.mpeg1 ? kMpeg1 : kMpeg2;
    int best = 1;
    for (int i = 1; i < 15; ++i)
        if (std::abs(rates[i] * 1000 - first.bitRate) < std::abs(rates[best] * 1000 - first.bitRate))
            best = i;
    const bool mono = first.channels == 1;
    const int sideInfo = first.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    infoTag_ = 4 + sideInfo;
    for (int index = best; index < 15; ++index) {
        std::uint8_t header[4] = {0xFF, static_cast<std::uint8_t>(0xE0 | first.versionBits << 3 | 1 << 1 | 1),
                                  static_cast<std::uint8_t>(index << 4 | first.rateIndex << 2),
                                  static_cast<std::uint8_t>(mono ? 0xC0 : 0x00)};
        const auto parsed = ParseMp3Header(header);
        if (!parsed || parsed->frameBytes < infoTag_ + kInfoSize)
            continue;
        info_.assign(static_cast<std::size_t>(parsed->frameBytes), 0);
        std::memcpy(info_.data(), header, 4);
        std::uint8_t *x = info_.data() + infoTag_;
        std::memcpy(x, "Xing", 4);
        PutBe(x + 4, 0x0F, 4); // frames, size, table of contents, quality
        for (int i = 0; i < kTocSize; ++i)
            x[16 + i] = static_cast<std::uint8_t>(255 * i / kTocSize);
        std::memcpy(x + 120, "Lavf", 4); // the rest of the LAME tag stays zero until Finish
        break;
    }
    if (info_.empty())
        return; // no Info frame, as FFmpeg would do
    infoAt_ = static_cast<std::int64_t>(used_);
    std::memcpy(buffer_.get() + used_, info_.data(), info_.size());
    used_ += info_.size();
    size_ = static_cast<std::uint32_t>(info_.size());
}

void Mp3File::Add(const std::uint8_t *frame, std::size_t size, const Mp3Header &header)
{
    if (rate_ == 0)
        Start(header);
    if (used_ + size > kBufferSize)
        Flush();
    std::memcpy(buffer_.get() + used_, frame, size);
    used_ += size;
    samples_ += header.samples;
    ++count_;

    if (firstBitRate_ == 0)
        firstBitRate_ = header.bitRate;
    if (header.bitRate != firstBitRate_)
        variable_ = true;
    if (info_.empty())
        return;
    // The seek table keeps at most 400 sample points, thinning them out as
    // the file grows.
    ++frames_;
    ++seen_;
    size_ += static_cast<std::uint32_t>(size);
    if (seen_ == want_) {
        bag_[pos_] = size_;
        if (++pos_ == kBags) {
            for (int i = 1; i < kBags; i += 2)
                bag_[static_cast<std::size_t>(i >> 1)] = bag_[static_cast<std::size_t>(i)];
            want_ *= 2;
            pos_ = kBags / 2;
        }
        seen_ = 0;
    }
    crc_ = Crc16(crc_, frame, size);
}

void Mp3File::Finish()
{
    if (const char *problem = TooLittleAudio(count_))
        throw Failure(problem);
    if (!info_.empty()) {
        std::uint8_t *x = info_.data() + infoTag_;
        if (!variable_)
            std::memcpy(x, "Info", 4);
        PutBe(x + 8, frames_, 4);
        PutBe(x + 12, size_, 4);
        x[16] = 0;
        for (int i = 1; i < kTocSize; ++i) {
            const std::uint32_t j = static_cast<std::uint32_t>(i) * pos_ / kTocSize;
            const std::uint64_t point = 256 * bag_[j] / size_;
            x[16 + i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(point, 255));
        }
        // 12 bits each, as LAME and FFmpeg write them.
        PutBe(x + kInfoSize - 15, std::clamp(delay_, 0, 4095) << 12 | std::clamp(padding_, 0, 4095), 3);
        PutBe(x + kInfoSize - 8, size_, 4); // music length
        PutBe(x + kInfoSize - 4, crc_, 2); // music CRC
        // The tag's own CRC covers the frame's first 190 bytes; a smaller
        // frame (low rates) counts as followed by zeros, as in FFmpeg.
        constexpr std::size_t kTagCrcBytes = 190;
        static constexpr std::uint8_t kZeros[kTagCrcBytes] = {};
        const std::size_t own = std::min(info_.size(), kTagCrcBytes);
        PutBe(x + kInfoSize - 2, Crc16(Crc16(0, info_.data(), own), kZeros, kTagCrcBytes - own), 2);

        if (infoAt_ >= written_) {
            std::memcpy(buffer_.get() + (infoAt_ - written_), info_.data(), info_.size());
        } else {
            std::size_t done = 0;
            while (done < info_.size()) {
                const ssize_t n = ::pwrite(fd_, info_.data() + done, info_.size() - done,
                                           static_cast<off_t>(infoAt_ + static_cast<std::int64_t>(done)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    Fail(n < 0 ? errno : EIO);
                done += static_cast<std::size_t>(n);
            }
        }
    }
    Flush();
    progress_.Finish(Bytes(), Seconds());
}

} // namespace mirvex
