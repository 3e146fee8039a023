#pragma once
// Encodes a stream of samples into MP3 on every core it may use. The samples
// are cut into chunks at MP3 frame boundaries; each chunk is encoded by its
// own LAME encoder on a worker thread and the chunks' frames are joined in
// order so that the result plays as one encode: see "The join of chunks" in
// docs/hacking.md. Plain AAC LC may come raw instead (StartAac): then each
// chunk's worker decodes its frames too. Where the chunks lie does not
// depend on the number of workers, so neither do the bytes. With one worker
// or a rate LAME resamples it encodes on the caller's thread as one encoder;
// an input shorter than one chunk is one chunk, encoded as one encoder would.
#include "ChunkSamples.h"
#include "LameEncoder.h"
#include "Mp3Stream.h"
#include "Workers.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mirvex {

// How the work is split; the defaults are the program's own.
struct SplitSettings {
    int chunkFrames = 196; // MP3 frames a chunk of samples adds, before rounding
    int aacChunkFrames = 784; // and a chunk of raw AAC frames
    // Samples the stream says it holds (its stated duration), 0 if unknown:
    // only where the chunks lie near its end depends on it.
    std::int64_t expectedSamples = 0;
    int workers = 1; // encoding threads; 1: no split
    bool force = false; // split even with one worker (then on two)
    bool refuseJoins = false; // treat every join as bad (the fallback's test)
    SampleDigest *digest = nullptr; // the test build's, of the raw AAC decoded
};
// The settings of this build: the defaults, or in a test build what the
// environment asks for.
SplitSettings ActiveSplitSettings();

class SplitEncoder {
public:
    SplitEncoder(int rate, int channels, Mp3Stream &stream, const SplitSettings &settings);
    ~SplitEncoder();
    SplitEncoder(const SplitEncoder &) = delete;
    SplitEncoder &operator=(const SplitEncoder &) = delete;

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    bool Split() const { return split_; }

    // Adds FAAD2's interleaved samples, as LameEncoder::Add takes them.
    void Add(const float *samples, int count, int stride, int inChannels);
    // Adds `count` sample times of silence.
    void AddSilence(int count);
    // From here the samples come as raw AAC LC frames of `config`, each of
    // `frameLength` samples at `rate`; `before` holds the frames decoded
    // before them with it, oldest first (the last few, or all there are).
    // False when the encoder does not split: the caller decodes on.
    bool StartAac(const std::vector<std::uint8_t> &config,
                  const std::deque<std::vector<std::uint8_t>> &before, int frameLength, int rate);
    void AddAac(const std::uint8_t *frame, std::size_t size);
    // Back to samples (a new set-up): the raw frames not yet in a chunk on
    // its way are decoded here.
    void EndAac();
    // True when a raw frame did not decode and became silence.
    bool Damaged() const { return damaged_; }
    // Encodes the rest and waits for every chunk; the frames are in the
    // stream when it returns.
    void Finish();

    // After Finish: the silence LAME put before and after the audio.
    int Delay() const { return delay_; }
    int Padding() const { return padding_; }

private:
    // Frames a later chunk's encoder runs before the join and throws away:
    // the MDCT's overlap and the psychoacoustic model's look-ahead and
    // attack memory are then those of the audio before the join.
    static constexpr int kPreRoll = 4;
    // The join may move this many frames further, away from an attack: the
    // first frame after it has no bit reservoir to draw on.
    static constexpr int kJoinChoices = 8;

    // Ends the workers and waits for them.
    void StopWorkers();
    struct Chunk {
        int index = 0;
        std::int64_t begin = 0; // first sample, in the whole stream
        std::int64_t end = 0; // one past the last sample it needs
        int preRoll = 0; // frames encoded before the first kept one
        int frames = 0; // frames it must give; not known for the last chunk
        bool last = false;
        std::vector<float> left, right; // its first samples
        AacFrames aac; // and the frames of the rest
        // Filled by the worker:
        std::unique_ptr<LameEncoder> encoder;
        std::vector<std::uint8_t> mp3;
        bool ok = false;
        bool damaged = false;
        SampleDigest digest;
        bool done = false;
        std::exception_ptr failure;
    };

    void AddPlanar(const float *left, const float *right, std::int64_t count);
    // put(chunk, at, n) appends the n samples from the at-th on to a chunk.
    using Put = std::function<void(Chunk &, std::int64_t, std::int64_t)>;
    void Append(std::int64_t count, const Put &put);
    int ChunkFrames(int index, std::int64_t start) const;
    int ChooseJoin(const Chunk &next);
    std::int64_t KeptFrom(const Chunk &chunk) const;
    void Submit(std::unique_ptr<Chunk> chunk);
    void Collect(bool wait);
    void Accept(Chunk &chunk);
    void Work();
    void Encode(Chunk &chunk);
    void Feed(const std::vector<std::uint8_t> &mp3);
    std::unique_ptr<LameEncoder> TakeEncoder();
    std::size_t Bytes(const Chunk &chunk) const;
    std::vector<float> Buffer(std::size_t size);
    void Recycle(std::vector<float> &buffer);

    Mp3Stream &stream_;
    int rate_, channels_;
    bool split_ = false;
    bool refuseJoins_ = false;
    int frameSamples_ = 1152;
    int chunkFrames_ = 0, aacChunkFrames_ = 0;
    int period_ = 1; // chunks start at multiples of it
    std::int64_t expectedFrames_ = 0; // 0: the end is not known
    int delay_ = 0, padding_ = 0;
    int chunks_ = 0; // joined so far
    int refused_ = 0; // of them, encoded on by the encoder before
    std::vector<std::int64_t> joins_; // frames where a chunk took over

    // One core: the one encoder.
    std::unique_ptr<LameEncoder> single_;
    std::vector<float> left_, right_;

    // Split.
    int workerCount_ = 0;
    std::int64_t pos_ = 0; // samples added so far
    std::deque<std::unique_ptr<Chunk>> open_; // being filled, in order
    int nextIndex_ = 0;
    std::int64_t nextStart_ = 0; // the next chunk's first frame
    std::deque<std::unique_ptr<Chunk>> flight_; // submitted, in order
    std::size_t flightBytes_ = 0; // what they hold, about
    std::vector<std::vector<float>> unused_; // buffers for the next chunks
    std::size_t unusedBytes_ = 0; // what they hold
    std::unique_ptr<LameEncoder> previous_; // the encoder of the frames so far
    std::int64_t previousStart_ = 0; // its first frame, in the whole stream
    std::vector<std::uint8_t> lastFrame_; // the last frame of the frames so far
    std::vector<float> headLeft_, headRight_; // a chunk's first samples, to choose its join

    // Raw AAC.
    bool aac_ = false;
    AacFrames aacForm_; // the set-up, no frames
    std::int64_t aacNext_ = 0; // the next frame's number
    std::deque<std::vector<std::uint8_t>> aacRecent_; // the last few frames
    bool damaged_ = false;
    SampleDigest *digest_ = nullptr;

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<Chunk *> queue_;
    bool stop_ = false;
    // Encoders set up ahead, in batches (LameEncoder::Several).
    std::mutex spareMutex_;
    std::vector<std::unique_ptr<LameEncoder>> spare_;
    std::vector<std::unique_ptr<Thread>> workers_;
};

} // namespace mirvex
