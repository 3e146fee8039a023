#pragma once
// The test build's digest of samples: a polynomial hash of their bits, so
// that the digests of consecutive runs of samples join into the digest of
// the whole, whichever thread took each run.
#include <cstdint>
#include <cstring>

namespace mirvex {

struct SampleDigest {
    static constexpr std::uint64_t kFactor = 1099511628211u;
    std::uint64_t value = 0;
    std::uint64_t scale = 1; // kFactor to the power of count, modulo 2^64
    std::int64_t count = 0;

    void Add(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        value = value * kFactor + bits;
        scale *= kFactor;
        ++count;
    }
    // The samples of `after` follow these.
    void Append(const SampleDigest &after)
    {
        value = value * after.scale + after.value;
        scale *= after.scale;
        count += after.count;
    }
};

} // namespace mirvex
