// The split encoder's raw AAC: chunks that hold frames, decoded by their
// workers (ChunkSamples).
#include "SplitEncoder.h"

#include "Joins.h"

namespace mirvex {

bool SplitEncoder::StartAac(const std::vector<std::uint8_t> &config,
                            const std::deque<std::vector<std::uint8_t>> &before, int frameLength, int rate)
{
    if (!split_ || aac_ || frameLength <= 0)
        return false;
    aac_ = true;
    aacForm_ = AacFrames{};
    aacForm_.config = config;
    aacForm_.base = pos_;
    aacForm_.frameLength = frameLength;
    aacForm_.rate = rate;
    aacNext_ = 0;
    aacRecent_.clear();
    for (std::size_t i = before.size() > kAacLeadIn ? before.size() - kAacLeadIn : 0; i < before.size(); ++i)
        aacRecent_.push_back(before[i]);
    return true;
}

void SplitEncoder::AddAac(const std::uint8_t *frame, std::size_t size)
{
    // To every chunk that needs its samples; a chunk's first frame comes
    // after the lead-in's.
    Append(aacForm_.frameLength, [&](Chunk &chunk, std::int64_t, std::int64_t) {
        if (chunk.aac.Empty()) {
            chunk.aac = aacForm_;
            chunk.aac.first = aacNext_ - static_cast<std::int64_t>(aacRecent_.size());
            for (const auto &f : aacRecent_)
                chunk.aac.Add(f.data(), f.size());
        }
        chunk.aac.Add(frame, size);
    });
    aacRecent_.emplace_back(frame, frame + size);
    if (aacRecent_.size() > kAacLeadIn)
        aacRecent_.pop_front();
    ++aacNext_;
}

void SplitEncoder::EndAac()
{
    if (!aac_)
        return;
    // The chunks on their way join first, so that the digest stays in order.
    Collect(true);
    const std::vector<float> none;
    std::vector<float> left, right;
    for (const auto &chunk : open_) {
        if (chunk->aac.Empty())
            continue;
        // Only what its frames hold: the samples before them it has.
        ChunkSamples samples(chunk->begin + static_cast<std::int64_t>(chunk->left.size()), pos_, none, none,
                             chunk->aac, channels_);
        if (digest_ && chunk == open_.front())
            samples.DigestRange(KeptFrom(*chunk), pos_, digest_);
        left.clear();
        right.clear();
        const float *l, *r;
        while (const int n = samples.Next(frameSamples_, l, r)) {
            left.insert(left.end(), l, l + n);
            if (channels_ == 2)
                right.insert(right.end(), r, r + n);
        }
        damaged_ = damaged_ || samples.Damaged();
        chunk->left.insert(chunk->left.end(), left.begin(), left.end());
        chunk->right.insert(chunk->right.end(), right.begin(), right.end());
        chunk->aac = AacFrames{};
    }
    aac_ = false;
    aacRecent_.clear();
}

// The frame where chunk `next` takes over: see ChooseJoin. Raw frames are
// decoded for it as its worker will decode them.
int SplitEncoder::ChooseJoin(const Chunk &next)
{
    const auto need =
        static_cast<std::size_t>(kPreRoll + kJoinChoices + 1) * static_cast<std::size_t>(frameSamples_);
    const float *left = next.left.data(), *right = next.right.data();
    std::size_t size = next.left.size();
    if (!next.aac.Empty()) {
        ChunkSamples samples(next.begin, next.begin + static_cast<std::int64_t>(need), next.left, next.right,
                             next.aac, channels_);
        headLeft_.clear();
        headRight_.clear();
        const auto decode = [&](std::size_t to) {
            const float *l, *r;
            while (headLeft_.size() < to) {
                const int n = samples.Next(static_cast<int>(to - headLeft_.size()), l, r);
                if (n == 0)
                    break;
                headLeft_.insert(headLeft_.end(), l, l + n);
                if (channels_ == 2)
                    headRight_.insert(headRight_.end(), r, r + n);
            }
        };
        // Mostly the first choice does: then its samples are enough.
        decode(static_cast<std::size_t>(kPreRoll + 2) * static_cast<std::size_t>(frameSamples_));
        if (QuietJoin(headLeft_.data(), channels_ == 2 ? headRight_.data() : nullptr, headLeft_.size(),
                      frameSamples_, kPreRoll))
            return kPreRoll;
        decode(need);
        left = headLeft_.data();
        right = headRight_.data();
        size = headLeft_.size();
    }
    return mirvex::ChooseJoin(left, channels_ == 2 ? right : nullptr, size, frameSamples_, kPreRoll,
                              kJoinChoices);
}

} // namespace mirvex
