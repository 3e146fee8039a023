#include "conversion/DecoderCheck.h"

#include <QFile>

bool DecoderMarkersMatch(const QString &path, const std::array<std::uint8_t, 4> &expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(1024))
        return false;
    // The second kilobyte, whole: a shorter file is not our decoder.
    const QByteArray block = file.read(1024);
    if (block.size() != 1024)
        return false;
    const int positions[4] = {102, 112, 122, 132};
    for (int i = 0; i < 4; ++i) {
        if (std::uint8_t(block.at(positions[i])) != expected[std::size_t(i)])
            return false;
    }
    return true;
}
