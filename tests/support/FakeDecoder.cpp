#include "support/FakeDecoder.h"

#include <QFile>

QString WriteFakeDecoder(const QString &dir, const QByteArray &body,
                         const std::array<std::uint8_t, 4> &markers)
{
    QByteArray script = "#!/bin/sh\n" + body + "\nexit 0\n#";
    Q_ASSERT(script.size() < 1100);
    // The shell stops at "exit"; the rest is a comment line holding the markers.
    script.append(QByteArray(2100 - script.size(), 'x'));
    const int offsets[4] = {1126, 1136, 1146, 1156};
    for (int i = 0; i < 4; ++i)
        script[offsets[i]] = char(markers[std::size_t(i)]);
    script.append('\n');

    const QString path = dir + QStringLiteral("/mirvex.dll");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return path;
}
