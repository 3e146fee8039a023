#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Where the marker bytes lie in the decoder file (a CMake list).
inline constexpr std::array<int, 4> kDecoderMarkerOffsets{WAVELARK_DECODER_MARKER_OFFSETS};

// True when the file's bytes at kDecoderMarkerOffsets equal `expected`. False
// for a file that cannot be read or is shorter than 2048 bytes.
bool DecoderMarkersMatch(const QString &path, const std::array<std::uint8_t, 4> &expected);
