#pragma once
// Encodes float samples with LAME, set up as FFmpeg sets it up for the
// converter: constant bit rate, the source's sample rate when MP3 has it
// (else the nearest, which LAME resamples to), one or two channels as given.
// The frames collect in Output() until the caller takes them.
#include <cstdint>
#include <memory>
#include <vector>

struct lame_global_struct;

namespace mirvex {

class LameEncoder {
public:
    // Throws Failure when LAME does not take the settings.
    LameEncoder(int rate, int channels);
    // Samples at `rate` encoded at `outRate` and `bitRate` (bits per second)
    // into `channels`: the form of a stream already there.
    LameEncoder(int rate, int channels, int outRate, int bitRate);
    ~LameEncoder();
    // `count` encoders as the first constructor makes them, set up at once:
    // setting one up stops every encoder at work for a moment (see
    // LameTables in LameEncoder.cpp), so workers take them in batches.
    static std::vector<std::unique_ptr<LameEncoder>> Several(int count, int rate, int channels);
    LameEncoder(const LameEncoder &) = delete;
    LameEncoder &operator=(const LameEncoder &) = delete;

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    // Samples per channel in one MP3 frame.
    int FrameSamples() const;
    // True when LAME resamples, the input's rate being no MP3 rate.
    bool Resamples() const;

    // Adds `count` sample times of interleaved samples, `stride` floats
    // apart, of which the first `inChannels` (1 or 2) are used; full scale
    // is 1.0. Channels are mixed or doubled to the encoder's count.
    void Add(const float *samples, int count, int stride, int inChannels);
    // Adds `count` sample times already in the encoder's channels and scale
    // (see ToEncoderScale); `right` is ignored for one channel.
    void AddPlanar(const float *left, const float *right, int count);

    // Frames encoded so far (some may still wait in LAME for their bits).
    int Frames() const;
    // Writes out every frame encoded so far and empties the bit reservoir:
    // the next frame's data begins in that frame. The samples LAME holds
    // stay for the frames after it.
    void FlushNoGap();
    // Encodes what LAME still holds.
    void Finish();

    // The frames that came out so far; the caller clears it once taken.
    std::vector<std::uint8_t> &Output() { return out_; }

    // After Finish: the silence LAME put before and after the audio.
    int Delay() const;
    int Padding() const;

private:
    struct TablesHeld {};
    LameEncoder(int rate, int channels, int outRate, int bitRate, TablesHeld);
    void SetUp(int outRate, int bitRate);

    template <class Call>
    void Encode(std::size_t bound, Call call);

    lame_global_struct *lame_ = nullptr;
    int rate_;
    int channels_;
    std::vector<float> left_, right_;
    std::vector<std::uint8_t> out_;
};

// Turns `count` sample times of FAAD2's interleaved floats (full scale 1.0,
// `stride` apart, `inChannels` used) into the planar samples LAME takes for
// `outChannels`, appended to `left` and `right` (`right` only for two).
void ToEncoderScale(const float *samples, int count, int stride, int inChannels, int outChannels,
                    std::vector<float> &left, std::vector<float> &right);

} // namespace mirvex
