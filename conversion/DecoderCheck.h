#pragma once

#include <QString>

#include <array>
#include <cstdint>

// True when the file's bytes at offsets 1126, 1136, 1146 and 1156 equal
// `expected`. False for a file that cannot be read or is shorter than 2048 bytes.
bool DecoderMarkersMatch(const QString &path, const std::array<std::uint8_t, 4> &expected);
