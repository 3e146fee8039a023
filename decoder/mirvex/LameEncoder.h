#pragma once
// Encodes float samples with LAME, set up as FFmpeg sets it up for the
// converter: constant bit rate, the source's sample rate when MP3 has it
// (else the nearest, which LAME resamples to), one or two channels as given.
// The frames go to an Mp3Stream.
#include "Mp3Stream.h"

#include <vector>

struct lame_global_struct;

namespace mirvex {

class LameEncoder {
public:
    // Throws Failure when LAME does not take the settings.
    LameEncoder(int rate, int channels, Mp3Stream &out);
    ~LameEncoder();
    LameEncoder(const LameEncoder &) = delete;
    LameEncoder &operator=(const LameEncoder &) = delete;

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }

    // Adds `count` sample times of interleaved samples, `stride` floats
    // apart, of which the first `inChannels` (1 or 2) are used; full scale
    // is 1.0. Channels are mixed or doubled to the encoder's count.
    void Add(const float *samples, int count, int stride, int inChannels);

    // Encodes what LAME still holds.
    void Finish();

    // After Finish: the silence LAME put before and after the audio.
    int Delay() const;
    int Padding() const;

private:
    void Put(int bytes);

    lame_global_struct *lame_ = nullptr;
    Mp3Stream &out_;
    int rate_;
    int channels_;
    std::vector<float> left_, right_;
    std::vector<unsigned char> mp3_;
};

} // namespace mirvex
