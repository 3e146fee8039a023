#include "LameEncoder.h"

#include "Failure.h"
#include "FullScale.h"
#include "Mp3Frame.h"

#include <algorithm>
#include <lame/lame.h>

namespace mirvex {

LameEncoder::LameEncoder(int rate, int channels, Mp3Stream &out)
    : out_(out)
    , rate_(rate)
    , channels_(channels)
{
    lame_ = lame_init();
    if (!lame_)
        throw Failure("out of memory");
    lame_set_num_channels(lame_, channels);
    lame_set_mode(lame_, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_in_samplerate(lame_, rate);
    lame_set_out_samplerate(lame_, NearestMp3Rate(rate));
    lame_set_brate(lame_, kEncodedBitRate / 1000);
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

void LameEncoder::Put(int bytes)
{
    if (bytes < 0)
        throw Failure("cannot encode MP3");
    out_.Feed(mp3_.data(), static_cast<std::size_t>(bytes));
}

void LameEncoder::Add(const float *samples, int count, int stride, int inChannels)
{
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    if (left_.size() < n) {
        left_.resize(n);
        right_.resize(n);
        mp3_.resize(n * 5 / 4 + 7200); // LAME's own bound
    }
    float *l = left_.data(), *r = right_.data();
    if (inChannels == 1) {
        for (std::size_t i = 0; i < n; ++i)
            l[i] = FullScale(samples[i * stride]);
        if (channels_ == 2)
            std::copy(l, l + n, r);
    } else if (channels_ == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            l[i] = FullScale(samples[i * stride]);
            r[i] = FullScale(samples[i * stride + 1]);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            l[i] = (FullScale(samples[i * stride]) + FullScale(samples[i * stride + 1])) * 0.5f;
    }
    Put(lame_encode_buffer_ieee_float(lame_, l, r, count, mp3_.data(), static_cast<int>(mp3_.size())));
}

void LameEncoder::Finish()
{
    mp3_.resize(std::max<std::size_t>(mp3_.size(), 7200));
    Put(lame_encode_flush(lame_, mp3_.data(), static_cast<int>(mp3_.size())));
}

int LameEncoder::Delay() const
{
    return lame_get_encoder_delay(lame_);
}

int LameEncoder::Padding() const
{
    return lame_get_encoder_padding(lame_);
}

} // namespace mirvex
