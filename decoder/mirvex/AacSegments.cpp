#include "AacSegments.h"

#include "Failure.h"

#include <algorithm>

namespace mirvex {

namespace {

// Frames a segment decodes for itself: 1.5 s at 44.1 kHz, under 600 KiB
// of samples.
constexpr std::size_t kSegmentFrames = 64;
// What the segments in flight may hold before the caller waits for the
// oldest; bounds the memory whatever the number of workers.
constexpr std::size_t kInFlightBytes = 4u << 20;
// Sample buffers kept for the next segments, at most: a buffer whose pages
// are there already costs no page faults.
constexpr std::size_t kUnusedBuffers = 6;

} // namespace

AacSegments::AacSegments(int workers, std::vector<std::uint8_t> config, const std::deque<Frame> &before)
    : config_(std::move(config))
{
    for (std::size_t i = before.size() > kLeadIn ? before.size() - kLeadIn : 0; i < before.size(); ++i)
        recent_.push_back(before[i]);
    StartThreads(
        workers_, workers, [this] { Work(); }, [this] { StopWorkers(); });
}

AacSegments::~AacSegments()
{
    StopWorkers();
}

void AacSegments::StopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    workers_.clear();
}

std::size_t AacSegments::Bytes(const Segment &segment)
{
    // Stereo floats for every frame it decodes.
    return segment.ends.size() * 2048 * 2 * sizeof(float) + segment.bytes.capacity();
}

void AacSegments::Add(const std::uint8_t *frame, std::size_t size)
{
    if (!open_) {
        open_ = std::make_unique<Segment>();
        for (const Frame &f : recent_) {
            open_->bytes.insert(open_->bytes.end(), f.begin(), f.end());
            open_->ends.push_back(open_->bytes.size());
        }
        open_->leadIn = static_cast<int>(recent_.size());
    }
    open_->bytes.insert(open_->bytes.end(), frame, frame + size);
    open_->ends.push_back(open_->bytes.size());
    if (recent_.size() == kLeadIn)
        recent_.pop_front();
    recent_.emplace_back(frame, frame + size);
    if (open_->ends.size() - static_cast<std::size_t>(open_->leadIn) == kSegmentFrames)
        Submit();
}

void AacSegments::Submit()
{
    open_->counted = Bytes(*open_);
    flightBytes_ += open_->counted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(open_.get());
        flight_.push_back(std::move(open_));
    }
    work_.notify_one();
}

void AacSegments::End()
{
    if (open_)
        Submit();
}

bool AacSegments::Next(bool &ok, AacDecoder::Block &block, bool wait)
{
    while (!flight_.empty()) {
        Segment &segment = *flight_.front();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!segment.done) {
                // Past the bound the caller waits, however it asked.
                if (!wait && flightBytes_ <= kInFlightBytes)
                    return false;
                done_.wait(lock, [&] { return segment.done; });
            }
        }
        if (segment.failure)
            std::rethrow_exception(segment.failure);
        if (segment.taken < segment.outcomes.size()) {
            const Outcome &outcome = segment.outcomes[segment.taken++];
            ok = outcome.ok;
            block = outcome.block;
            block.samples = segment.samples.data() + outcome.at;
            return true;
        }
        // Handed out whole; its samples were valid until this call.
        flightBytes_ -= segment.counted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (unused_.size() < kUnusedBuffers)
                unused_.push_back(std::move(segment.samples));
        }
        flight_.pop_front();
    }
    return false;
}

// On a worker: a decoder of its own from the lead-in on.
void AacSegments::Decode(Segment &segment)
{
    AacDecoder decoder;
    if (!decoder.Configure(config_.data(), config_.size()))
        throw Failure("cannot decode AAC");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!unused_.empty()) {
            segment.samples.swap(unused_.back());
            unused_.pop_back();
        }
    }
    segment.samples.clear();
    segment.samples.reserve((segment.ends.size() - static_cast<std::size_t>(segment.leadIn)) * 2048);
    std::size_t from = 0;
    for (std::size_t i = 0; i < segment.ends.size(); ++i) {
        AacDecoder::Block block;
        const bool ok = decoder.Decode(segment.bytes.data() + from, segment.ends[i] - from, block);
        from = segment.ends[i];
        if (static_cast<int>(i) < segment.leadIn)
            continue;
        Outcome outcome;
        outcome.ok = ok;
        outcome.block = block;
        outcome.at = segment.samples.size();
        if (ok && block.count > 0)
            segment.samples.insert(segment.samples.end(), block.samples,
                                   block.samples + static_cast<std::size_t>(block.count) * block.stride);
        segment.outcomes.push_back(outcome);
    }
    std::vector<std::uint8_t>().swap(segment.bytes);
}

void AacSegments::Work()
{
    ServeQueue(mutex_, work_, done_, queue_, stop_, [this](Segment &item) { Decode(item); });
}

} // namespace mirvex
