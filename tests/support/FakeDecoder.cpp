/*
 * Writes a shell script that runs the given body and carries marker bytes at fixed offsets in its
 * tail.
 */
#include "support/FakeDecoder.h"

#include "conversion/DecoderCheck.h"

#include <QFile>

QString WriteFakeDecoder(const QString &dir, const QByteArray &body,
                         const std::array<std::uint8_t, 4> &markers)
{
    QByteArray script = "#!/bin/sh\n" + body + "\nexit 0\n#";
    Q_ASSERT(script.size() < 1100);
    // The shell stops at "exit"; the rest is a comment line holding the markers.
    script.append(QByteArray(2100 - script.size(), 'x'));
    // Overwrites padding in place, so the padding must already be there and the script's length
    // does not change.
    for (std::size_t i = 0; i < markers.size(); ++i)
        script[kDecoderMarkerOffsets[i]] = char(markers[i]);
    script.append('\n');

    const QString path = dir + QStringLiteral("/mirvex.dll");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    // Without the execute permission the script could not be started as a program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return path;
}
