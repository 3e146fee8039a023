#include "LameEncoder.h"

#include "Failure.h"
#include "FullScale.h"
#include "Mp3Frame.h"

#include <algorithm>
#include <lame/lame.h>
#include <mutex>
#include <pthread.h>
#include <shared_mutex>

namespace mirvex {

namespace {

// LAME keeps its quantizer's tables (pow43, ipow20, ...) and its log table
// in globals that every encoder's set-up (lame_init, lame_init_params)
// writes again, while other encoders read them as they encode. The values
// are the same each time, yet it is a data race: set-ups take this lock
// alone, encoding calls share it. Writers go first, or a set-up could wait
// for as long as some encoder is always at work.
class LameTables {
public:
    LameTables()
    {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    LameTables(const LameTables &) = delete;
    LameTables &operator=(const LameTables &) = delete;
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

LameTables &Tables()
{
    static LameTables tables;
    return tables;
}

} // namespace

LameEncoder::LameEncoder(int rate, int channels)
    : LameEncoder(rate, channels, NearestMp3Rate(rate), kEncodedBitRate)
{
}

LameEncoder::LameEncoder(int rate, int channels, int outRate, int bitRate)
    : rate_(rate)
    , channels_(channels)
{
    std::lock_guard<LameTables> writing(Tables());
    SetUp(outRate, bitRate);
}

LameEncoder::LameEncoder(int rate, int channels, int outRate, int bitRate, TablesHeld)
    : rate_(rate)
    , channels_(channels)
{
    SetUp(outRate, bitRate);
}

std::vector<std::unique_ptr<LameEncoder>> LameEncoder::Several(int count, int rate, int channels)
{
    std::vector<std::unique_ptr<LameEncoder>> out;
    std::lock_guard<LameTables> writing(Tables());
    for (int i = 0; i < count; ++i)
        out.emplace_back(
            new LameEncoder(rate, channels, NearestMp3Rate(rate), kEncodedBitRate, TablesHeld{}));
    return out;
}

void LameEncoder::SetUp(int outRate, int bitRate)
{
    lame_ = lame_init();
    if (!lame_)
        throw Failure("out of memory");
    lame_set_num_channels(lame_, channels_);
    lame_set_mode(lame_, channels_ == 1 ? MONO : JOINT_STEREO);
    lame_set_in_samplerate(lame_, rate_);
    lame_set_out_samplerate(lame_, outRate);
    lame_set_brate(lame_, bitRate / 1000);
    lame_set_bWriteVbrTag(lame_, 0); // the file writes its own Info frame
    if (lame_init_params(lame_) < 0) {
        lame_close(lame_);
        throw Failure("cannot start the MP3 encoder");
    }
}

LameEncoder::~LameEncoder()
{
    lame_close(lame_);
}

int LameEncoder::FrameSamples() const
{
    return lame_get_framesize(lame_);
}

bool LameEncoder::Resamples() const
{
    return lame_get_out_samplerate(lame_) != rate_;
}

// Gives `call` room at the end of the output for `bound` bytes (LAME's own
// bound for what one call may write) and keeps what it wrote.
template <class Call>
void LameEncoder::Encode(std::size_t bound, Call call)
{
    const std::size_t used = out_.size();
    out_.resize(used + bound);
    int bytes;
    {
        std::shared_lock<LameTables> reading(Tables());
        bytes = call(out_.data() + used, static_cast<int>(bound));
    }
    if (bytes < 0) {
        out_.resize(used);
        throw Failure("cannot encode MP3");
    }
    out_.resize(used + static_cast<std::size_t>(bytes));
}

void LameEncoder::AddPlanar(const float *left, const float *right, int count)
{
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    // For 1152 samples the bound is 1440 + 7200 = 8640 bytes.
    Encode(n * 5 / 4 + 7200, [&](unsigned char *at, int room) {
        return lame_encode_buffer_ieee_float(lame_, left, channels_ == 2 ? right : left, count, at, room);
    });
}

void LameEncoder::Add(const float *samples, int count, int stride, int inChannels)
{
    // ToEncoderScale appends, so the last call's samples must go first; clearing keeps the
    // capacity for reuse.
    left_.clear();
    right_.clear();
    ToEncoderScale(samples, count, stride, inChannels, channels_, left_, right_);
    AddPlanar(left_.data(), right_.data(), count);
}

int LameEncoder::Frames() const
{
    return lame_get_frameNum(lame_);
}

void LameEncoder::FlushNoGap()
{
    // No new samples go in, so only the constant part of the bound is needed.
    Encode(7200, [&](unsigned char *at, int room) { return lame_encode_flush_nogap(lame_, at, room); });
}

void LameEncoder::Finish()
{
    Encode(7200, [&](unsigned char *at, int room) { return lame_encode_flush(lame_, at, room); });
}

int LameEncoder::Delay() const
{
    return lame_get_encoder_delay(lame_);
}

int LameEncoder::Padding() const
{
    return lame_get_encoder_padding(lame_);
}

void ToEncoderScale(const float *samples, int count, int stride, int inChannels, int outChannels,
                    std::vector<float> &left, std::vector<float> &right)
{
    // A negative count would turn into a huge size in the cast below.
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    const std::size_t l0 = left.size();
    left.resize(l0 + n);
    float *l = left.data() + l0;
    float *r = nullptr;
    if (outChannels == 2) {
        const std::size_t r0 = right.size();
        right.resize(r0 + n);
        r = right.data() + r0;
    }
    // Any count but 1 reads two neighbouring floats, so the stride must then be at least 2: with
    // stride 6, sample time 2 reads indexes 12 and 13.
    if (inChannels == 1) {
        for (std::size_t i = 0; i < n; ++i)
            l[i] = FullScale(samples[i * stride]);
        if (r)
            std::copy(l, l + n, r);
    } else if (r) {
        for (std::size_t i = 0; i < n; ++i) {
            l[i] = FullScale(samples[i * stride]);
            r[i] = FullScale(samples[i * stride + 1]);
        }
    } else {
        // Halving the sum keeps the mix within the range of its inputs: two equal channels come
        // out at their own level, not doubled.
        for (std::size_t i = 0; i < n; ++i)
            l[i] = (FullScale(samples[i * stride]) + FullScale(samples[i * stride + 1])) * 0.5f;
    }
}

} // namespace mirvex
