// FlvReader's walk from tag to tag: which tag headers check out, and where
// to go on after damage (resynchronisation).
#include "FlvReader.h"

#include "FlvLayout.h"

#include <unistd.h>

namespace mirvex {

using namespace flv;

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

} // namespace mirvex
