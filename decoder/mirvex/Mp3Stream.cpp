#include "Mp3Stream.h"

#include <algorithm>
#include <cstring>

namespace mirvex {

std::optional<Mp3Header> Mp3Stream::Check(const std::uint8_t *p) const
{
    auto header = ParseMp3Header(p);
    if (header && stream_ && !stream_->SameStream(*header))
        return std::nullopt;
    return header;
}

void Mp3Stream::Emit(const std::uint8_t *frame, const Mp3Header &header)
{
    if (!stream_)
        stream_ = header;
    file_.Add(frame, static_cast<std::size_t>(header.frameBytes), header);
}

void Mp3Stream::Feed(const std::uint8_t *p, std::size_t n)
{
    if (n == 0)
        return; // an encoder's call may give nothing; a frame begun stays
    // First complete a frame that an earlier piece began.
    while (pendingSize_ > 0 && n > 0) {
        if (pendingSize_ < 4) {
            const std::size_t take = std::min<std::size_t>(4 - pendingSize_, n);
            std::memcpy(pending_ + pendingSize_, p, take);
            pendingSize_ += take;
            p += take;
            n -= take;
            if (pendingSize_ < 4)
                return;
        }
        const auto header = Check(pending_);
        if (!header) {
            std::memmove(pending_, pending_ + 1, --pendingSize_);
            ++skipped_;
            continue;
        }
        const std::size_t frameBytes = static_cast<std::size_t>(header->frameBytes);
        const std::size_t take = std::min(frameBytes - pendingSize_, n);
        std::memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        n -= take;
        if (pendingSize_ < frameBytes)
            return;
        Emit(pending_, *header);
        pendingSize_ = 0;
    }

    // Then whole frames straight from the data.
    std::size_t i = 0;
    while (n - i >= 4) {
        const auto header = Check(p + i);
        const std::size_t frameBytes = header ? static_cast<std::size_t>(header->frameBytes) : 0;
        // Before the stream is known, a header counts only when the next
        // frame's header follows it (where that is in view).
        bool confirmed = true;
        if (header && !stream_ && i + frameBytes + 4 <= n) {
            const auto next = ParseMp3Header(p + i + frameBytes);
            confirmed = next && header->SameStream(*next);
        }
        if (!header || !confirmed) {
            ++i;
            ++skipped_;
            continue;
        }
        if (i + frameBytes > n)
            break;
        Emit(p + i, *header);
        i += frameBytes;
    }
    pendingSize_ = n - i;
    std::memcpy(pending_, p + i, pendingSize_);
}

} // namespace mirvex
