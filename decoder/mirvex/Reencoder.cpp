#include "Reencoder.h"

#include "Failure.h"

#include <cstdarg>
#include <lame/lame.h>

namespace mirvex {

namespace {

// Damaged frames are expected here; the run's note tells of them.
void Quiet(const char *, va_list)
{
}

// Samples per channel one frame may give, with room to spare.
constexpr int kMostSamples = 1152 * 2;

} // namespace

Reencoder::Reencoder(const Mp3Header &target, const Mp3Header &source)
    : encoder_(source.sampleRate, target.channels, target.sampleRate, target.bitRate)
    , sourceChannels_(source.channels)
    , left_(kMostSamples)
    , right_(kMostSamples)
{
    hip_ = hip_decode_init();
    if (!hip_)
        throw Failure("out of memory");
    hip_set_errorf(hip_, Quiet);
    hip_set_debugf(hip_, Quiet);
    hip_set_msgf(hip_, Quiet);
}

Reencoder::~Reencoder()
{
    hip_decode_exit(hip_);
}

void Reencoder::Add(const std::uint8_t *frame, std::size_t size)
{
    frame_.assign(frame, frame + size);
    int count = hip_decode1(hip_, frame_.data(), frame_.size(), left_.data(), right_.data());
    // A frame that cannot be decoded gives nothing; the next one goes on.
    while (count > 0) {
        Encode(count);
        count = hip_decode1(hip_, frame_.data(), 0, left_.data(), right_.data());
    }
}

void Reencoder::Finish()
{
    encoder_.Finish();
}

void Reencoder::Encode(int count)
{
    samples_.resize(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        samples_[2 * i] = static_cast<float>(left_[i]) / 32768.0f;
        samples_[2 * i + 1] = static_cast<float>(sourceChannels_ == 2 ? right_[i] : left_[i]) / 32768.0f;
    }
    encoder_.Add(samples_.data(), count, 2, sourceChannels_);
}

} // namespace mirvex
