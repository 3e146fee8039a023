/*
 * Hands out one chunk's samples piece by piece, moving a single stream position from the chunk's
 * begin to its end. While that position lies in the samples handed in decoded, Next points
 * straight into them. Past them it decodes one raw frame at a time into a buffer and serves from
 * there until the buffer is used up. Skip goes the same way, so the frames it passes still run
 * through the decoder and keep its state right.
 */
#include "ChunkSamples.h"

#include "Failure.h"
#include "LameEncoder.h"

#include <algorithm>
#include <limits>

namespace mirvex {

// `ends` is cumulative: frames of 300 and 200 bytes give 300 and 500, so the second one spans
// bytes 300 to 499.
void AacFrames::Add(const std::uint8_t *frame, std::size_t size)
{
    bytes.insert(bytes.end(), frame, frame + size);
    ends.push_back(bytes.size());
}

// Keeps references to both vectors and to `aac`, which must outlive this object; `pcmEnd_` is
// fixed here from the size of `left`.
ChunkSamples::ChunkSamples(std::int64_t begin, std::int64_t end, const std::vector<float> &left,
                           const std::vector<float> &right, const AacFrames &aac, int channels)
    : pcmLeft_(left)
    , pcmRight_(right)
    , aac_(aac)
    , channels_(channels)
    , begin_(begin)
    , pos_(begin)
    , end_(end)
    , pcmEnd_(begin + static_cast<std::int64_t>(left.size()))
{
}

// To be called before the first Next or Skip, since a frame is digested only when it is decoded.
// `to` itself is excluded.
void ChunkSamples::DigestRange(std::int64_t from, std::int64_t to, SampleDigest *digest)
{
    digestFrom_ = from;
    digestTo_ = to;
    digest_ = digest;
}

int ChunkSamples::Next(int most, const float *&left, const float *&right)
{
    if (pos_ >= end_ || most <= 0)
        return 0;
    std::int64_t n;
    if (pos_ < pcmEnd_) {
        // One call never crosses from the handed-in samples to the frames: with 100 of them left
        // and `most` 1152 it gives 100. A short count is thus not the end; only 0 is.
        n = std::min<std::int64_t>({most, pcmEnd_ - pos_, end_ - pos_});
        const auto at = static_cast<std::size_t>(pos_ - begin_);
        left = pcmLeft_.data() + at;
        right = channels_ == 2 ? pcmRight_.data() + at : left;
    } else {
        while (taken_ >= left_.size())
            if (!DecodeFrame())
                return 0;
        n = std::min<std::int64_t>({most, static_cast<std::int64_t>(left_.size() - taken_), end_ - pos_});
        left = left_.data() + taken_;
        right = channels_ == 2 ? right_.data() + taken_ : left;
        taken_ += static_cast<std::size_t>(n);
    }
    pos_ += n;
    return static_cast<int>(n);
}

void ChunkSamples::Skip(std::int64_t count)
{
    const float *left, *right;
    while (count > 0) {
        const int n = Next(static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max())),
                           left, right);
        if (n == 0)
            return;
        count -= n;
    }
}

// Decodes frames up to the one that holds the next sample and keeps its
// samples from there; false when no frame is left.
bool ChunkSamples::DecodeFrame()
{
    // Set up on first need, so a chunk served from its handed-in samples alone opens no decoder.
    if (!configured_) {
        configured_ = true;
        if (!decoder_.Configure(aac_.config.data(), aac_.config.size()))
            throw Failure("cannot decode AAC");
    }
    const std::int64_t length = aac_.frameLength;
    while (frame_ < aac_.ends.size()) {
        const std::int64_t j = aac_.first + static_cast<std::int64_t>(frame_);
        const std::size_t from = frame_ > 0 ? aac_.ends[frame_ - 1] : 0;
        const std::size_t size = aac_.ends[frame_] - from;
        ++frame_;
        AacDecoder::Block block;
        const bool ok = decoder_.Decode(aac_.bytes.data() + from, size, block);
        const std::int64_t start = aac_.base + j * length;
        if (j < 0 || start + length <= pos_)
            continue; // the lead-in: only the decoder's state counts
        if (start > pos_)
            throw Failure("cannot decode AAC"); // a frame missing: never so
        // Not 0 only when the position falls inside a frame: with length 1024 and a position 100
        // past `start`, the first 100 samples are dropped and 924 kept.
        const std::int64_t skip = pos_ - start;
        const int n = static_cast<int>(length - skip);
        left_.clear();
        right_.clear();
        taken_ = 0;
        // A frame FAAD2 rejects, or one that would change the stream's form
        // midway, becomes as much silence, so the audio after it keeps its
        // time.
        const bool regular = ok && block.count == length && block.rate == aac_.rate;
        if (regular) {
            ToEncoderScale(block.samples + skip * block.stride, n, block.stride, block.channels, channels_,
                           left_, right_);
        } else {
            // An empty block lands here too, as its count is not the frame length.
            damaged_ = true;
            left_.assign(static_cast<std::size_t>(n), 0.0f);
            if (channels_ == 2)
                right_.assign(left_.size(), 0.0f);
        }
        if (digest_) {
            // Only the overlap of this frame's kept part with the digest range counts; without
            // one, `a` is not below `b` and the loop adds nothing.
            const std::int64_t a = std::max(pos_, digestFrom_), b = std::min(start + length, digestTo_);
            for (std::int64_t i = a; i < b; ++i) {
                if (regular) {
                    for (int c = 0; c < block.channels; ++c)
                        digest_->Add(block.samples[(i - start) * block.stride + c]);
                } else {
                    for (int c = 0; c < channels_; ++c)
                        digest_->Add(0.0f);
                }
            }
        }
        return true;
    }
    return false;
}

} // namespace mirvex
