#pragma once
// Raw AAC frames from FLV, decoded with FAAD2 into interleaved float samples
// of at most two channels (more are mixed down).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirvex {

// The channel configuration of an AudioSpecificConfig: 0 when a program
// config sets the layout, -1 when the config is too short. (FAAD2's own
// reading gives 2 for mono, to leave room for parametric stereo.)
int ChannelConfiguration(const std::uint8_t *config, std::size_t size);

class AacDecoder {
public:
    AacDecoder() = default;
    ~AacDecoder();
    AacDecoder(const AacDecoder &) = delete;
    AacDecoder &operator=(const AacDecoder &) = delete;

    // Sets the decoder up from an AudioSpecificConfig. False when FAAD2 does
    // not take it, or when its channels are laid out in a way FAAD2 does not
    // mix down to two (3, 4 or 7 channels, or a program's own layout); the
    // decoder set up before, if any, then stays as it was. The same config
    // again changes nothing.
    bool Configure(const std::uint8_t *config, std::size_t size);
    // True when `config` is the one in force.
    bool InForce(const std::uint8_t *config, std::size_t size) const;
    const std::vector<std::uint8_t> &Config() const { return config_; }

    struct Block {
        const float *samples = nullptr; // interleaved
        int count = 0; // per channel
        int stride = 0; // floats from one sample time to the next
        int channels = 0; // the first ones of each stride that count
        int rate = 0;
    };
    // Decodes one raw frame. False when the frame is damaged; an empty block
    // is no error (the decoder's first frame gives nothing).
    bool Decode(const std::uint8_t *frame, std::size_t size, Block &block);
    // After a frame that decoded: true when it was plain AAC LC, without
    // SBR or parametric stereo, whose decoder state a few frames rebuild.
    bool PlainLc() const { return plainLc_; }

private:
    bool Open(bool upsample);
    void Close();

    void *handle_ = nullptr; // NeAACDecHandle
    std::vector<std::uint8_t> config_;
    int sourceChannels_ = 0; // from the config; 0 when it leaves them open
    bool firstFrame_ = true;
    bool plainLc_ = false;
};

} // namespace mirvex
