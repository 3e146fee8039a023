#pragma once
// Decodes plain AAC LC on worker threads. The raw frames are cut into
// segments; each segment is decoded by a decoder of its own that starts a
// few frames before it (the lead-in: an AAC LC decoder's state is the
// overlap of the frame before and its window shape) and drops what those
// give, so the samples are the ones one decoder would give, frame for frame.
// The results come out in order. See "The join of chunks" in
// docs/hacking.md.
#include "AacDecoder.h"
#include "Workers.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace mirvex {

class AacSegments {
public:
    // One raw frame's bytes.
    using Frame = std::vector<std::uint8_t>;

    // `config`: the set-up in force; `before`: the last frames decoded with
    // it, oldest first (at least the lead-in, or every one since it).
    AacSegments(int workers, std::vector<std::uint8_t> config, const std::deque<Frame> &before);
    ~AacSegments();
    AacSegments(const AacSegments &) = delete;
    AacSegments &operator=(const AacSegments &) = delete;

    // Adds the next raw frame, in file order.
    void Add(const std::uint8_t *frame, std::size_t size);
    // No more frames: what is still being gathered goes to work.
    void End();

    // The outcome of the next frame in order: false when none is ready
    // (`wait` false) or none is left. The samples stay valid until the next
    // call.
    bool Next(bool &ok, AacDecoder::Block &block, bool wait);

    // Frames before a segment that its decoder decodes and drops.
    static constexpr int kLeadIn = 2;

private:
    // Ends the workers and waits for them.
    void StopWorkers();
    struct Outcome {
        bool ok = false;
        AacDecoder::Block block; // samples: an offset into the segment's
        std::size_t at = 0;
    };
    struct Segment {
        std::vector<std::uint8_t> bytes; // the lead-in's frames, then its own
        std::vector<std::size_t> ends;
        int leadIn = 0;
        std::vector<float> samples;
        std::vector<Outcome> outcomes;
        std::size_t taken = 0; // outcomes handed out
        std::size_t counted = 0; // in flightBytes_
        bool done = false;
        std::exception_ptr failure;
    };

    void Submit();
    void Work();
    void Decode(Segment &segment);
    static std::size_t Bytes(const Segment &segment);

    std::vector<std::uint8_t> config_;
    std::deque<Frame> recent_; // the last kLeadIn frames added
    std::unique_ptr<Segment> open_;
    std::deque<std::unique_ptr<Segment>> flight_; // in order
    std::size_t flightBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<Segment *> queue_;
    std::vector<std::vector<float>> unused_; // sample buffers to reuse
    bool stop_ = false;
    std::vector<std::unique_ptr<Thread>> workers_;
};

} // namespace mirvex
