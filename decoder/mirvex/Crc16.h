#pragma once
// CRC-16 as the LAME tag of an MP3 file stores it: polynomial 0x8005 with
// its bits reflected, starting from 0. Sixteen bytes a step through
// precomputed tables, since it runs over every byte of the audio.
#include <cstddef>
#include <cstdint>

namespace mirvex {

std::uint16_t Crc16(std::uint16_t crc, const std::uint8_t *data, std::size_t size);

} // namespace mirvex
