/*
 * Picks a path for a temporary file, working the tick count into a name already taken, and creates
 * the file behind such a path for its owner alone.
 */
#include "pagefetch/TempNames.h"

#include "common/TextHelpers.h"

#include "conversion/OutputNaming.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

QString GetTempDir()
{
    QString dir = QDir::tempPath();
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

std::uint32_t TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
    // The cut makes the count wrap to 0 after about 49.7 days of clock time.
    return std::uint32_t(ms);
}

QString MakeTempName(const QString &name)
{
    QString path = name.contains(u'/') ? name : GetTempDir() + name;
    if (!PathTaken(path))
        return path;
    if (!path.contains(u'*')) {
        const qsizetype dot = ExtensionDot(path);
        if (dot >= 0)
            path = path.left(dot) + QStringLiteral("*.") + path.mid(dot + 1, 260);
        else
            path += QStringLiteral("*.");
    }
    // At tick 1234567 a taken /tmp/abc.flv has become /tmp/abc*.flv and ends as
    // /tmp/abc0012D687.flv.
    const qsizetype star = path.indexOf(u'*');
    return path.left(star) + QStringLiteral("%1").arg(TickCount(), 8, 16, QChar(u'0')).toUpper()
           + path.mid(star + 1);
}

int CreateTempFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // The folder is shared with other users: never write through a name
    // someone else may have planted.
    unlink(native.constData());
    // O_EXCL makes the open fail if the name is taken again after the unlink.
    return open(native.constData(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
}
