#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// Marker bytes the fake decoders carry; give them to the window's settings.
inline constexpr std::array<std::uint8_t, 4> kFakeMarkers{0x4d, 0x56, 0x58, 0x21};

// Writes an executable shell script named mirvex.dll into `dir` that runs
// `body` with the decoder's arguments ($2 input, $6 output). It is padded
// past 2048 bytes and carries `markers` at the offsets the program checks.
// Returns its path.
QString WriteFakeDecoder(const QString &dir, const QByteArray &body,
                         const std::array<std::uint8_t, 4> &markers = kFakeMarkers);
