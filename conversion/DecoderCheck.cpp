/*
 * Recognises the decoder by comparing four bytes of its second kilobyte with the expected values,
 * without reading the rest.
 */
#include "conversion/DecoderCheck.h"

#include <QFile>

namespace {
constexpr int kBlockStart = 1024;
constexpr int kBlockSize = 1024;
// Tests only the first and last offsets, so the list must be ascending for the middle ones to be
// covered.
static_assert(kDecoderMarkerOffsets.front() >= kBlockStart
              && kDecoderMarkerOffsets.back() < kBlockStart + kBlockSize);
} // namespace

bool DecoderMarkersMatch(const QString &path, const std::array<std::uint8_t, 4> &expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(kBlockStart))
        return false;
    // The second kilobyte, whole: a shorter file is not our decoder.
    const QByteArray block = file.read(kBlockSize);
    if (block.size() != kBlockSize)
        return false;
    for (std::size_t i = 0; i < kDecoderMarkerOffsets.size(); ++i) {
        // Offsets count from the start of the file: 1500 becomes index 476 in the block.
        if (std::uint8_t(block.at(kDecoderMarkerOffsets[i] - kBlockStart)) != expected[i])
            return false;
    }
    return true;
}
