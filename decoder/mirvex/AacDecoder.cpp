#include "AacDecoder.h"

#include <neaacdec.h>

#include <algorithm>
#include <utility>

namespace mirvex {

int ChannelConfiguration(const std::uint8_t *config, std::size_t size)
{
    std::size_t bit = 0;
    const auto take = [&](int n) {
        int v = 0;
        for (; n > 0; --n, ++bit)
            v = v << 1 | (bit / 8 < size ? config[bit / 8] >> (7 - bit % 8) & 1 : 0);
        return v;
    };
    if (take(5) == 31) // object type, escaped
        take(6);
    if (take(4) == 15) // rate index, or the rate itself
        take(24);
    const int channels = take(4);
    return bit <= size * 8 ? channels : -1;
}

AacDecoder::~AacDecoder()
{
    Close();
}

void AacDecoder::Close()
{
    if (handle_)
        NeAACDecClose(static_cast<NeAACDecHandle>(handle_));
    handle_ = nullptr;
}

// A decoder that cannot be opened leaves the one in use as it is.
bool AacDecoder::Open(bool upsample)
{
    // FAAD2 may read a little past a short config: it gets zeros there.
    std::vector<std::uint8_t> padded(config_);
    padded.resize(config_.size() + 8, 0);
    NeAACDecHandle h = NeAACDecOpen();
    if (!h)
        return false;
    NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h);
    c->outputFormat = FAAD_FMT_FLOAT; // full scale is 1.0
    c->downMatrix = 1;
    c->dontUpSampleImplicitSBR = upsample ? 0 : 1;
    unsigned long rate = 0;
    unsigned char channels = 0;
    if (!NeAACDecSetConfiguration(h, c)
        || NeAACDecInit2(h, padded.data(), static_cast<unsigned long>(config_.size()), &rate, &channels)
               < 0) {
        NeAACDecClose(h);
        return false;
    }
    Close();
    handle_ = h;
    firstFrame_ = true;
    return true;
}

bool AacDecoder::InForce(const std::uint8_t *config, std::size_t size) const
{
    return handle_ && config_.size() == size && std::equal(config, config + size, config_.begin());
}

bool AacDecoder::Configure(const std::uint8_t *config, std::size_t size)
{
    if (InForce(config, size))
        return true;
    std::vector<std::uint8_t> previous(config, config + size);
    previous.swap(config_);
    const int previousChannels = std::exchange(sourceChannels_, ChannelConfiguration(config, size));
    // Past 2 FAAD2 mixes down only 5 and 6 channels.
    const bool mixable =
        sourceChannels_ == 1 || sourceChannels_ == 2 || sourceChannels_ == 5 || sourceChannels_ == 6;
    // Upsampled at first, in case the stream carries SBR without saying so;
    // the first frame tells.
    if (mixable && Open(true))
        return true;
    // A config that cannot be used changes nothing: the frames after it are
    // decoded with the last good one, as other decoders do.
    config_.swap(previous);
    sourceChannels_ = previousChannels;
    return false;
}

bool AacDecoder::Decode(const std::uint8_t *frame, std::size_t size, Block &block)
{
    block = Block{};
    if (!handle_ || size == 0)
        return false;
    NeAACDecFrameInfo info{};
    auto *samples = static_cast<float *>(NeAACDecDecode(static_cast<NeAACDecHandle>(handle_), &info,
                                                        const_cast<std::uint8_t *>(frame),
                                                        static_cast<unsigned long>(size)));
    // 3: no SBR after all, yet upsampled; decode at the stream's own rate
    // instead, as the first frame gives no samples anyway.
    if (std::exchange(firstFrame_, false) && info.error == 0 && info.sbr == 3 && Open(false)) {
        firstFrame_ = false;
        return Decode(frame, size, block);
    }
    if (info.error != 0 || !samples || info.channels == 0 || info.channels > 2)
        return false;
    block.samples = samples;
    block.stride = info.channels;
    block.count = static_cast<int>(info.samples / info.channels);
    block.rate = static_cast<int>(info.samplerate);
    plainLc_ = info.object_type == LC && info.sbr == NO_SBR && info.ps == 0;
    // FAAD2 makes mono into two equal channels (room for parametric
    // stereo); a mono source without it stays mono.
    block.channels = sourceChannels_ == 1 && info.ps == 0 ? 1 : info.channels;
    return true;
}

} // namespace mirvex
