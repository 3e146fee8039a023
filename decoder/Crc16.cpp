/*
 * Computes a 16-bit CRC, lowest bit first, with the reflected polynomial 0xA001, taking eight
 * bytes per step through tables built at compile time. The result can be passed back in as `crc`
 * to continue over the next piece of data.
 */
#include "Crc16.h"

#include <array>
#include <bit>
#include <cstring>

namespace mirvex {

namespace {

using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Tables MakeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = c & 1 ? (c >> 1) ^ 0xA001u : c >> 1;
        t[0][i] = static_cast<std::uint16_t>(c);
    }
    // t[k][i]: the effect of byte i followed by k zero bytes.
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<std::uint16_t>(t[k - 1][i] >> 8 ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = MakeTables();

} // namespace

std::uint16_t Crc16(std::uint16_t crc, const std::uint8_t *data, std::size_t size)
{
    std::uint32_t c = crc;
    while (size >= 8) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        // The lookups expect the first byte in memory in the lowest bits.
        if constexpr (std::endian::native == std::endian::big) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        // The running value has 16 bits, so it alters just the first two bytes. Byte 0 has seven
        // bytes after it and uses table 7; byte 7 has none and uses table 0.
        lo ^= c;
        c = kTables[7][lo & 0xFF] ^ kTables[6][lo >> 8 & 0xFF] ^ kTables[5][lo >> 16 & 0xFF] ^ kTables[4][lo >> 24] ^
            kTables[3][hi & 0xFF] ^ kTables[2][hi >> 8 & 0xFF] ^ kTables[1][hi >> 16 & 0xFF] ^ kTables[0][hi >> 24];
        data += 8;
        size -= 8;
    }
    while (size-- > 0)
        c = kTables[0][(c ^ *data++) & 0xFF] ^ c >> 8;
    return static_cast<std::uint16_t>(c);
}

} // namespace mirvex
