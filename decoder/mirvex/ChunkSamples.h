#pragma once
// The samples of one chunk as its encoder takes them: first the ones it was
// handed decoded, then those of its raw AAC frames, decoded by a decoder of
// its own that starts a few frames earlier (the lead-in: an AAC LC
// decoder's state is the overlap of the frame before and its window shape)
// and drops what those give. See "The join of chunks" in docs/hacking.md.
#include "AacDecoder.h"
#include "SampleDigest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirvex {

// Raw AAC LC frames of one set-up. Frame j's samples lie at base + j *
// frameLength of the stream; frames before 0 only rebuild a decoder's
// state.
struct AacFrames {
    std::vector<std::uint8_t> config;
    std::int64_t base = 0;
    int frameLength = 0;
    int rate = 0;
    std::int64_t first = 0; // the first frame held
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> ends; // one past each frame's bytes

    bool Empty() const { return ends.empty(); }
    void Add(const std::uint8_t *frame, std::size_t size);
};

// Frames before a chunk's first one that its decoder decodes and drops.
inline constexpr int kAacLeadIn = 2;

class ChunkSamples {
public:
    // The samples from `begin` to `end` of the stream: `left` and `right`
    // (empty for one channel) hold the first ones, `aac` the rest.
    ChunkSamples(std::int64_t begin, std::int64_t end, const std::vector<float> &left,
                 const std::vector<float> &right, const AacFrames &aac, int channels);
    ChunkSamples(const ChunkSamples &) = delete;
    ChunkSamples &operator=(const ChunkSamples &) = delete;

    // The next samples in the encoder's scale, at most `most` of them; 0 at
    // the end. They stay valid until the next call.
    int Next(int most, const float *&left, const float *&right);
    // Passes over `count` samples.
    void Skip(std::int64_t count);
    // True when a frame in it did not decode and became silence.
    bool Damaged() const { return damaged_; }
    // Adds FAAD2's samples from `from` to `to` of the stream, as they are
    // decoded, to `digest` (the test build's).
    void DigestRange(std::int64_t from, std::int64_t to, SampleDigest *digest);

private:
    bool DecodeFrame();

    const std::vector<float> &pcmLeft_, &pcmRight_;
    const AacFrames &aac_;
    int channels_;
    std::int64_t begin_; // where the samples handed in start
    std::int64_t pos_; // the next sample's place in the stream
    std::int64_t end_;
    std::int64_t pcmEnd_;
    std::size_t frame_ = 0; // the next frame of aac_ to decode
    bool configured_ = false;
    bool damaged_ = false;
    AacDecoder decoder_;
    std::vector<float> left_, right_; // a frame's samples from pos_ on
    std::size_t taken_ = 0;
    std::int64_t digestFrom_ = 0, digestTo_ = 0;
    SampleDigest *digest_ = nullptr;
};

} // namespace mirvex
