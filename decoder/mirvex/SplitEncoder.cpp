#include "SplitEncoder.h"

#include "Console.h"
#include "Failure.h"
#include "Joins.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace mirvex {

namespace {

// Samples past a frame's start that LAME must hold before it encodes the
// frame before it: it needs a frame and 1024 - 272 more for its FFT, and
// puts 528 of silence first.
constexpr int kLookAhead = 1024 - 272 - 528;
// What the chunks submitted and not yet joined may hold, their samples or
// raw frames, encoders and MP3 frames, before the caller waits for the
// oldest: bounds the memory whatever the number of workers (a stereo chunk
// of 196 frames' samples counts about 2.7 MB, so about 13 are in flight; one
// of 784 raw frames about 1.7 MB: within 64 MiB for the whole program).
constexpr std::size_t kInFlightBytes = 36u << 20;
// An encoder's own memory, about (LAME 3.100 at 192 kbit/s: 385 KiB), with
// an AAC decoder's.
constexpr std::size_t kEncoderBytes = 640u << 10;
// What a frame takes, at most (192 kbit/s at 32 kHz).
constexpr std::size_t kFrameBytes = 864;
// Samples an encoding call takes at most, a frame's: it holds LAME's tables
// shared meanwhile, and a set-up, with every other worker, waits for it.
constexpr std::size_t kCallSamples = 1152;
// Sample buffers kept for the next chunks: always a chunk's, and more while
// they and the chunks in flight stay under kInFlightBytes. A kept buffer's
// pages are there already: a new one costs a page fault every 4 KiB, and
// the faults of many workers queue on one lock.
constexpr std::size_t kUnusedBuffers = 2;
// Frames a short chunk at the start or the end has at least: its pre-roll
// stays small beside it.
constexpr int kShortestChunk = 49;
// Near the stated end a chunk takes at most this share of what is left, so
// that the last ones, which the workers end on, are short.
constexpr int kTailShare = 10;
// Encoders set up at once: each batch stops the others once, however few.
constexpr int kBatch = 8;

// A chunk of one frame period: LAME pads frames at 44.1 kHz and its kin by
// a counter that repeats every 49 frames at this bit rate; at the other
// rates the frames have no padding. Chunks that start at multiples of it
// pad their frames as one encoder would.
int PaddingPeriod(int rate)
{
    return rate % 11025 == 0 ? 49 : 1;
}

} // namespace

SplitEncoder::SplitEncoder(int rate, int channels, Mp3Stream &stream, const SplitSettings &settings)
    : stream_(stream)
    , rate_(rate)
    , channels_(channels)
    , refuseJoins_(settings.refuseJoins)
    , digest_(settings.digest)
{
    single_ = std::make_unique<LameEncoder>(rate, channels);
    frameSamples_ = single_->FrameSamples();
    split_ = (settings.force || settings.workers >= 2) && !single_->Resamples();
    if (!split_)
        return;
    single_.reset();
    workerCount_ = std::max(settings.workers, 2);
    period_ = PaddingPeriod(rate);
    const auto round = [&](int frames) {
        return std::max({period_, (frames + period_ - 1) / period_ * period_, kPreRoll + 1});
    };
    chunkFrames_ = round(settings.chunkFrames);
    aacChunkFrames_ = round(settings.aacChunkFrames);
    expectedFrames_ = std::max<std::int64_t>(0, settings.expectedSamples / frameSamples_);
    StartThreads(
        workers_, workerCount_, [this] { Work(); }, [this] { StopWorkers(); });
}

SplitEncoder::~SplitEncoder()
{
    StopWorkers();
}

void SplitEncoder::StopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    workers_.clear();
}

// An empty buffer for `size` samples: one a chunk before gave back, whose
// pages are already there, else a new one.
std::vector<float> SplitEncoder::Buffer(std::size_t size)
{
    std::vector<float> buffer;
    if (!unused_.empty()) {
        buffer.swap(unused_.back());
        unused_.pop_back();
        unusedBytes_ -= buffer.capacity() * sizeof(float);
    }
    buffer.clear();
    buffer.reserve(size);
    return buffer;
}

void SplitEncoder::Recycle(std::vector<float> &buffer)
{
    const std::size_t bytes = buffer.capacity() * sizeof(float);
    if (bytes > 0
        && (unused_.size() < kUnusedBuffers || flightBytes_ + unusedBytes_ + bytes <= kInFlightBytes)) {
        unusedBytes_ += bytes;
        unused_.push_back(std::move(buffer));
    }
    std::vector<float>().swap(buffer);
}

std::size_t SplitEncoder::Bytes(const Chunk &chunk) const
{
    const auto frames = static_cast<std::size_t>((chunk.end - chunk.begin) / frameSamples_ + 1);
    return (chunk.left.capacity() + chunk.right.capacity()) * sizeof(float) + chunk.aac.bytes.capacity()
           + chunk.aac.ends.capacity() * sizeof(std::size_t) + kEncoderBytes + frames * kFrameBytes;
}

// On a worker: an encoder of its own, from a batch set up at once.
std::unique_ptr<LameEncoder> SplitEncoder::TakeEncoder()
{
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (spare_.empty())
        spare_ = LameEncoder::Several(kBatch, rate_, channels_);
    std::unique_ptr<LameEncoder> encoder = std::move(spare_.back());
    spare_.pop_back();
    return encoder;
}

void SplitEncoder::Feed(const std::vector<std::uint8_t> &mp3)
{
    stream_.Feed(mp3.data(), mp3.size());
    std::size_t last = mp3.size();
    Frames(mp3, [&](std::size_t at, const Mp3Header &) { last = at; });
    if (last < mp3.size())
        lastFrame_.assign(mp3.begin() + static_cast<std::ptrdiff_t>(last), mp3.end());
}

void SplitEncoder::Add(const float *samples, int count, int stride, int inChannels)
{
    if (!split_) {
        single_->Add(samples, count, stride, inChannels);
        Feed(single_->Output());
        single_->Output().clear();
        return;
    }
    // Straight into the chunks that take them, without a copy between.
    Append(count, [&](Chunk &chunk, std::int64_t at, std::int64_t n) {
        ToEncoderScale(samples + at * stride, static_cast<int>(n), stride, inChannels, channels_, chunk.left,
                       chunk.right);
    });
}

void SplitEncoder::AddSilence(int count)
{
    if (count <= 0)
        return;
    left_.assign(static_cast<std::size_t>(count), 0.0f);
    right_.assign(left_.size(), 0.0f);
    if (!split_) {
        single_->AddPlanar(left_.data(), right_.data(), count);
        Feed(single_->Output());
        single_->Output().clear();
        return;
    }
    AddPlanar(left_.data(), right_.data(), count);
}

void SplitEncoder::AddPlanar(const float *left, const float *right, std::int64_t count)
{
    Append(count, [&](Chunk &chunk, std::int64_t at, std::int64_t n) {
        chunk.left.insert(chunk.left.end(), left + at, left + at + n);
        if (channels_ == 2)
            chunk.right.insert(chunk.right.end(), right + at, right + at + n);
    });
}

// Adds the next `count` samples to the chunks that take them.
void SplitEncoder::Append(std::int64_t count, const Put &put)
{
    const std::int64_t from = pos_, to = pos_ + count;
    const std::int64_t fs = frameSamples_;
    // Chunk i's encoder starts at its first frame S, keeps from S + pre-roll
    // (chunk 0 from 0), and ends at the next one's S + pre-roll, where that
    // one keeps.
    while (nextStart_ * fs < to) {
        auto chunk = std::make_unique<Chunk>();
        chunk->index = nextIndex_++;
        const std::int64_t start = nextStart_;
        nextStart_ += ChunkFrames(chunk->index, start);
        chunk->preRoll = chunk->index == 0 ? 0 : kPreRoll;
        chunk->begin = start * fs;
        // Room for every join the next chunk may choose, and a frame more
        // to judge the last one by; Submit cuts it to the chosen join.
        chunk->end = (nextStart_ + kPreRoll + kJoinChoices) * fs + kLookAhead + fs;
        if (!aac_) {
            const auto size = static_cast<std::size_t>(chunk->end - chunk->begin);
            chunk->left = Buffer(size);
            if (channels_ == 2)
                chunk->right = Buffer(size);
        }
        open_.push_back(std::move(chunk));
    }
    for (const auto &chunk : open_) {
        const std::int64_t a = std::max(from, chunk->begin), b = std::min(to, chunk->end);
        if (a >= b)
            continue;
        put(*chunk, a - from, b - a);
    }
    pos_ = to;
    while (!open_.empty() && open_.front()->end <= pos_) {
        std::unique_ptr<Chunk> full = std::move(open_.front());
        open_.pop_front();
        Submit(std::move(full));
    }
}

// Frames chunk `index`, from frame `start`, adds. The first ones are short,
// so that every worker has one soon; so are the last ones where the stated
// length puts the end near, so that the workers end together. Only the
// stream decides, never the number of workers, and each start stays a
// multiple of the padding period.
int SplitEncoder::ChunkFrames(int index, std::int64_t start) const
{
    const int whole = aac_ ? aacChunkFrames_ : chunkFrames_;
    int frames = whole;
    if (index < 2)
        frames = whole / 4;
    else if (index < 4)
        frames = whole / 2;
    const std::int64_t left = expectedFrames_ - start;
    if (left > 0)
        frames = static_cast<int>(std::min<std::int64_t>(frames, left / kTailShare));
    frames = std::max(frames, std::min(whole, kShortestChunk));
    return frames / period_ * period_;
}

// The first sample a chunk's frames keep.
std::int64_t SplitEncoder::KeptFrom(const Chunk &chunk) const
{
    return chunk.begin + static_cast<std::int64_t>(chunk.preRoll) * frameSamples_;
}

void SplitEncoder::Submit(std::unique_ptr<Chunk> chunk)
{
    if (!open_.empty()) {
        // Cut this chunk at the join the next one chooses.
        Chunk &next = *open_.front();
        next.preRoll = ChooseJoin(next);
        const std::int64_t join = next.begin / frameSamples_ + next.preRoll;
        chunk->frames = static_cast<int>(join - chunk->begin / frameSamples_ - chunk->preRoll);
        chunk->end = join * frameSamples_ + kLookAhead;
        const auto size = static_cast<std::size_t>(chunk->end - chunk->begin);
        if (chunk->left.size() > size) {
            chunk->left.resize(size);
            if (channels_ == 2)
                chunk->right.resize(size);
        }
        joins_.push_back(join);
    }
    flightBytes_ += Bytes(*chunk);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(chunk.get());
        flight_.push_back(std::move(chunk));
    }
    work_.notify_one();
    Collect(false);
}

void SplitEncoder::Collect(bool drain)
{
    while (!flight_.empty()) {
        Chunk &chunk = *flight_.front();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!chunk.done) {
                if (!drain && flightBytes_ <= kInFlightBytes
                    && flight_.size() <= static_cast<std::size_t>(2 * workerCount_ + 2))
                    return;
                done_.wait(lock, [&] { return chunk.done; });
            }
        }
        // Out of the count first: its buffers may then be kept for the next.
        flightBytes_ -= Bytes(chunk);
        Accept(chunk);
        flight_.pop_front();
    }
}

// On a worker: the chunk's own encoder, from its pre-roll to its end.
void SplitEncoder::Encode(Chunk &chunk)
{
    std::unique_ptr<LameEncoder> encoder = TakeEncoder();
    ChunkSamples samples(chunk.begin, chunk.end, chunk.left, chunk.right, chunk.aac, channels_);
    if (digest_)
        samples.DigestRange(KeptFrom(chunk),
                            chunk.last
                                ? chunk.end
                                : KeptFrom(chunk) + static_cast<std::int64_t>(chunk.frames) * frameSamples_,
                            &chunk.digest);
    std::size_t at = 0;
    const auto feed = [&](std::size_t to) {
        const float *left, *right;
        while (at < to) {
            const int n = samples.Next(static_cast<int>(std::min(to - at, kCallSamples)), left, right);
            if (n == 0)
                break;
            encoder->AddPlanar(left, right, n);
            at += static_cast<std::size_t>(n);
        }
    };
    bool ok = true;
    if (chunk.preRoll > 0) {
        // Up to the first kept frame's look-ahead: the pre-roll frames are
        // encoded, the first kept one is not yet. Their frames go, and with
        // them the bit reservoir.
        feed(static_cast<std::size_t>(chunk.preRoll) * static_cast<std::size_t>(frameSamples_) + kLookAhead);
        ok = encoder->Frames() == chunk.preRoll;
        encoder->FlushNoGap();
        encoder->Output().clear();
    }
    feed(static_cast<std::size_t>(chunk.end - chunk.begin));
    chunk.damaged = samples.Damaged();
    if (chunk.last) {
        encoder->Finish();
    } else {
        ok = ok && encoder->Frames() == chunk.preRoll + chunk.frames;
        encoder->FlushNoGap();
    }
    chunk.mp3.swap(encoder->Output());
    chunk.encoder = std::move(encoder);
    chunk.ok = ok;
}

void SplitEncoder::Work()
{
    ServeQueue(mutex_, work_, done_, queue_, stop_, [this](Chunk &item) { Encode(item); });
}

// On the caller's thread, in order: takes a chunk's frames when the join
// checks out, else encodes the chunk on with the encoder before it.
void SplitEncoder::Accept(Chunk &chunk)
{
    if (chunk.failure)
        std::rethrow_exception(chunk.failure);
    damaged_ = damaged_ || chunk.damaged;
    if (digest_)
        digest_->Append(chunk.digest);
    bool good = chunk.ok && (chunk.index == 0 || (!refuseJoins_ && JoinFits(lastFrame_, chunk.mp3)));
    if (good && !chunk.last) {
        int frames = 0;
        good = Frames(chunk.mp3, [&](std::size_t, const Mp3Header &) { ++frames; }) && frames == chunk.frames;
    }
    const std::int64_t start = chunk.begin / frameSamples_;
    ++chunks_;
    if (good) {
        previous_ = std::move(chunk.encoder);
        previousStart_ = start;
        Feed(chunk.mp3);
    } else {
        ++refused_;
        // The encoder before ended at this chunk's first kept frame and
        // holds its look-ahead; it goes on from there, on this thread.
        std::size_t from =
            static_cast<std::size_t>(chunk.preRoll) * static_cast<std::size_t>(frameSamples_) + kLookAhead;
        if (!previous_) {
            previous_ = std::make_unique<LameEncoder>(rate_, channels_);
            previousStart_ = start;
            from = 0;
        }
        ChunkSamples samples(chunk.begin, chunk.end, chunk.left, chunk.right, chunk.aac, channels_);
        samples.Skip(static_cast<std::int64_t>(from));
        const float *left, *right;
        while (const int n = samples.Next(static_cast<int>(kCallSamples), left, right))
            previous_->AddPlanar(left, right, n);
        if (chunk.last) {
            previous_->Finish();
        } else {
            const std::int64_t join = start + chunk.preRoll + chunk.frames;
            if (previous_->Frames() != join - previousStart_)
                throw Failure("cannot encode MP3");
            previous_->FlushNoGap();
        }
        Feed(previous_->Output());
        previous_->Output().clear();
    }
    Recycle(chunk.left);
    Recycle(chunk.right);
}

void SplitEncoder::Finish()
{
    if (!split_) {
        single_->Finish();
        Feed(single_->Output());
        single_->Output().clear();
        delay_ = single_->Delay();
        padding_ = single_->Padding();
        return;
    }
    // The first chunk still open takes every sample to the end; the ones
    // begun in its overlap are not needed.
    if (!open_.empty()) {
        std::unique_ptr<Chunk> last = std::move(open_.front());
        open_.clear();
        last->last = true;
        last->end = pos_;
        flightBytes_ += Bytes(*last);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(last.get());
            flight_.push_back(std::move(last));
        }
        work_.notify_one();
    }
    Collect(true);
    if (previous_) {
        delay_ = previous_->Delay();
        padding_ = previous_->Padding();
    }
#ifdef MIRVEX_TEST_SETTINGS
    // Appended piece by piece: g++ 12 warns (-Wrestrict) on the temporaries
    // of a chain of operator+ here.
    std::string said = "mirvex-test: chunks ";
    said += std::to_string(chunks_);
    said += ", refused joins ";
    said += std::to_string(refused_);
    said += ", joins at frames";
    for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(chunks_) && i < joins_.size(); ++i) {
        said += ' ';
        said += std::to_string(joins_[i]);
    }
    said += '\n';
    WriteConsole(said);
#endif
}

SplitSettings ActiveSplitSettings()
{
    SplitSettings settings;
    settings.workers = WorkerCount();
#ifdef MIRVEX_TEST_SETTINGS
    // Only in the test build: short inputs split, and the fallback is reached.
    if (const char *frames = std::getenv("MIRVEX_TEST_CHUNK_FRAMES")) {
        settings.chunkFrames = std::atoi(frames);
        settings.aacChunkFrames = settings.chunkFrames;
        settings.force = true;
    }
    settings.refuseJoins = std::getenv("MIRVEX_TEST_REFUSE_JOINS") != nullptr;
#endif
    return settings;
}

} // namespace mirvex
