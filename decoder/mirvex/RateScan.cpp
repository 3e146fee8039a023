#include "RateScan.h"

#include "AacDecoder.h"
#include "Failure.h"
#include "FlvReader.h"

#include <cstdint>
#include <unistd.h>
#include <utility>

namespace mirvex {

namespace {

// The rates an AudioSpecificConfig names: the core's, and the SBR
// extension's when it states one; 0 for a reserved index.
std::pair<long, long> ConfigRates(const std::uint8_t *config, std::size_t size)
{
    static constexpr long kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                        16000, 12000, 11025, 8000,  7350,  0,     0,     0};
    std::size_t bit = 0;
    // Highest bit first; bits past the end of the config read as 0.
    const auto take = [&](int n) {
        long v = 0;
        for (; n > 0; --n, ++bit)
            v = v << 1 | (bit / 8 < size ? config[bit / 8] >> (7 - bit % 8) & 1 : 0);
        return v;
    };
    // Index 15 means the rate itself follows, in 24 bits.
    const auto rate = [&] {
        const long index = take(4);
        return index == 15 ? take(24) : kRates[index];
    };
    // Bytes 0x12 0x10 give type 2, then index 4, so the result is {44100, 0}.
    long type = take(5);
    if (type == 31)
        type = 32 + take(6);
    const long core = rate();
    take(4); // channels
    const long extension = type == 5 || type == 29 ? rate() : 0;
    return {core, extension};
}

// Puts the descriptor's offset back where the run's own reader left it.
class OffsetKeeper {
public:
    explicit OffsetKeeper(int fd)
        : fd_(fd)
        , at_(::lseek(fd, 0, SEEK_CUR))
    {
    }
    ~OffsetKeeper()
    {
        if (at_ >= 0)
            ::lseek(fd_, at_, SEEK_SET);
    }
    OffsetKeeper(const OffsetKeeper &) = delete;
    OffsetKeeper &operator=(const OffsetKeeper &) = delete;
    bool Held() const { return at_ >= 0; }

private:
    int fd_;
    off_t at_;
};

} // namespace

bool AacRateChangesMidway(int fd, const std::string &path)
{
    const OffsetKeeper keeper(fd);
    if (!keeper.Held() || ::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    try {
        FlvReader reader(fd, path);
        if (reader.Probe() != FlvReader::Content::Aac)
            return false;
        AacDecoder decoder; // only to learn which configs it takes
        FlvReader::AacPacket packet;
        bool first = true;
        std::pair<long, long> rates;
        while (reader.NextAac(packet)) {
            if (!packet.config || !decoder.Configure(packet.data, packet.size))
                continue;
            const auto these = ConfigRates(packet.data, packet.size);
            if (first)
                rates = these;
            else if (these != rates)
                return true;
            first = false;
        }
    } catch (const Failure &) {
        // The run itself reports what cannot be read.
    }
    return false;
}

} // namespace mirvex
