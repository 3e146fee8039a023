#include "Mp3Stream.h"

#include "Failure.h"
#include "Reencoder.h"

#include <algorithm>
#include <cstring>

namespace mirvex {

Mp3Stream::Mp3Stream(Mp3File &file)
    : file_(file)
{
}

Mp3Stream::~Mp3Stream() = default;

void Mp3Stream::Emit(const std::uint8_t *frame, const Mp3Header &header)
{
    if (!stream_)
        stream_ = header;
    file_.Add(frame, static_cast<std::size_t>(header.frameBytes), header);
}

std::size_t Mp3Stream::Scan(const std::uint8_t *p, std::size_t n, bool end)
{
    std::size_t i = 0;
    while (n - i >= 4) {
        const auto header = ParseMp3Header(p + i);
        if (!header) {
            ++i;
            ++skipped_;
            continue;
        }
        const std::size_t frameBytes = static_cast<std::size_t>(header->frameBytes);
        const bool inView = i + frameBytes + 4 <= n;
        // Whether the header after it, when in view, is of the stream of
        // `form` (of either, with `or`).
        const auto nextOf = [&](const Mp3Header &form, const Mp3Header *or_ = nullptr) {
            const auto next = ParseMp3Header(p + i + frameBytes);
            return next && (form.SameStream(*next) || (or_ && or_->SameStream(*next)));
        };
        if (!stream_ || stream_->SameStream(*header)) {
            // Before the stream is known, a header counts only when the next
            // frame's header follows it (where that is in view).
            if (!stream_ && inView && !nextOf(*header)) {
                ++i;
                ++skipped_;
                continue;
            }
            if (i + frameBytes > n)
                break;
            if (other_)
                EndOther();
            Emit(p + i, *header);
            i += frameBytes;
            continue;
        }
        // Another stream's frame counts only with a frame of that stream
        // after it, or, ending a run of them, one of this stream or the end.
        if (!inView && !end)
            break;
        if (i + frameBytes > n)
            break;
        const bool running = other_ && other_->SameStream(*header);
        if (!(inView ? nextOf(*header, running ? &*stream_ : nullptr) : running)) {
            ++i;
            ++skipped_;
            continue;
        }
        Other(p + i, *header);
        i += frameBytes;
    }
    return i;
}

void Mp3Stream::Other(const std::uint8_t *frame, const Mp3Header &header)
{
    const auto size = static_cast<std::size_t>(header.frameBytes);
    if (other_ && !other_->SameStream(header))
        EndOther();
    if (!other_)
        other_ = header;
    if (unencodable_) {
        skipped_ += size;
        return;
    }
    if (reencoder_) {
        reencoder_->Add(frame, size);
        ++reencoded_;
        TakeEncoded();
        return;
    }
    held_.insert(held_.end(), frame, frame + size);
    if (++heldFrames_ < kOtherStreamRun)
        return;
    try {
        reencoder_ = std::make_unique<Reencoder>(*stream_, *other_);
    } catch (const Failure &) {
        // LAME does not take that form: the run is left out.
        unencodable_ = true;
        skipped_ += held_.size();
        held_.clear();
        return;
    }
    for (std::size_t at = 0; at + 4 <= held_.size();) {
        const auto bytes = static_cast<std::size_t>(ParseMp3Header(held_.data() + at)->frameBytes);
        reencoder_->Add(held_.data() + at, bytes);
        ++reencoded_;
        at += bytes;
    }
    held_.clear();
    TakeEncoded();
}

void Mp3Stream::EndOther()
{
    if (reencoder_) {
        reencoder_->Finish();
        TakeEncoded();
        reencoder_.reset();
    }
    skipped_ += held_.size();
    held_.clear();
    heldFrames_ = 0;
    unencodable_ = false;
    other_.reset();
    // Whatever the encoder left unframed is no audio.
    skipped_ += encoded_.size();
    encoded_.clear();
}

void Mp3Stream::TakeEncoded()
{
    std::vector<std::uint8_t> &out = reencoder_->Output();
    encoded_.insert(encoded_.end(), out.begin(), out.end());
    out.clear();
    std::size_t at = 0;
    while (encoded_.size() - at >= 4) {
        const auto header = ParseMp3Header(encoded_.data() + at);
        if (!header || !stream_->SameStream(*header)) {
            ++at;
            ++skipped_;
            continue;
        }
        if (at + static_cast<std::size_t>(header->frameBytes) > encoded_.size())
            break;
        Emit(encoded_.data() + at, *header);
        at += static_cast<std::size_t>(header->frameBytes);
    }
    encoded_.erase(encoded_.begin(), encoded_.begin() + static_cast<std::ptrdiff_t>(at));
}

void Mp3Stream::Feed(const std::uint8_t *p, std::size_t n)
{
    // An encoder's call may give nothing; a frame begun stays. Bytes held
    // from before are judged with the start of these in view.
    while (pendingSize_ > 0 && n > 0) {
        const std::size_t held = pendingSize_;
        const std::size_t take = std::min(n, sizeof pending_ - held);
        std::memcpy(pending_ + held, p, take);
        const std::size_t used = Scan(pending_, held + take, false);
        if (used >= held) {
            p += used - held;
            n -= used - held;
            pendingSize_ = 0;
            break;
        }
        // Still short of a whole frame: all of `take` is held now.
        pendingSize_ = held + take - used;
        std::memmove(pending_, pending_ + used, pendingSize_);
        p += take;
        n -= take;
    }
    if (n == 0)
        return;
    const std::size_t used = Scan(p, n, false);
    pendingSize_ = n - used;
    std::memcpy(pending_, p + used, pendingSize_);
}

void Mp3Stream::End()
{
    const std::size_t used = Scan(pending_, pendingSize_, true);
    pendingSize_ -= used;
    std::memmove(pending_, pending_ + used, pendingSize_);
    EndOther();
}

} // namespace mirvex
