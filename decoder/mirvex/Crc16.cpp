/*
 * Computes sixteen lookup tables at compile time; the checksum loop uses all of them for whole
 * blocks and the first alone for the up to fifteen bytes left.
 */
#include "Crc16.h"

#include <array>
#include <bit>
#include <cstring>

namespace mirvex {

namespace {

using Tables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr Tables MakeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        // Low bit first, so the shift goes right: i = 1 ends as 0xC0C1.
        for (int bit = 0; bit < 8; ++bit)
            c = c & 1 ? (c >> 1) ^ 0xA001u : c >> 1;
        t[0][i] = static_cast<std::uint16_t>(c);
    }
    // t[k][i]: the effect of byte i followed by k zero bytes.
    for (unsigned k = 1; k < 16; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<std::uint16_t>(t[k - 1][i] >> 8 ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = MakeTables();

} // namespace

// Passing one call's result as the next call's `crc` continues over split data; size 0 returns
// `crc` unchanged.
std::uint16_t Crc16(std::uint16_t crc, const std::uint8_t *data, std::size_t size)
{
    std::uint32_t c = crc;
    const auto &t = kTables;
    while (size >= 16) {
        std::uint32_t w[4];
        std::memcpy(w, data, 16);
        // The lookups below take the earliest byte from the low end of each word.
        if constexpr (std::endian::native == std::endian::big)
            for (std::uint32_t &x : w)
                x = __builtin_bswap32(x);
        // Only the block's first two bytes change, as the CRC has 16 bits.
        w[0] ^= c;
        c = t[15][w[0] & 0xFF] ^ t[14][w[0] >> 8 & 0xFF] ^ t[13][w[0] >> 16 & 0xFF] ^ t[12][w[0] >> 24]
            ^ t[11][w[1] & 0xFF] ^ t[10][w[1] >> 8 & 0xFF] ^ t[9][w[1] >> 16 & 0xFF] ^ t[8][w[1] >> 24]
            ^ t[7][w[2] & 0xFF] ^ t[6][w[2] >> 8 & 0xFF] ^ t[5][w[2] >> 16 & 0xFF] ^ t[4][w[2] >> 24]
            ^ t[3][w[3] & 0xFF] ^ t[2][w[3] >> 8 & 0xFF] ^ t[1][w[3] >> 16 & 0xFF] ^ t[0][w[3] >> 24];
        data += 16;
        size -= 16;
    }
    while (size-- > 0)
        c = kTables[0][(c ^ *data++) & 0xFF] ^ c >> 8;
    return static_cast<std::uint16_t>(c);
}

} // namespace mirvex
