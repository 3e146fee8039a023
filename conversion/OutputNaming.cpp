#include "conversion/OutputNaming.h"

#include "common/TextHelpers.h"

#include <QFile>

#include <sys/stat.h>

bool PathTaken(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder is a folder; any other link, dangling or not, is taken.
        struct stat target;
        return ::stat(QFile::encodeName(path).constData(), &target) != 0 || !S_ISDIR(target.st_mode);
    }
    return !S_ISDIR(st.st_mode);
}

namespace {
// `path` with its extension replaced by `ending`; a path without one gets
// `ending` appended.
QString ChangeFileExt(const QString &path, const QString &ending)
{
    const qsizetype dot = ExtensionDot(path);
    return (dot < 0 ? path : path.left(dot)) + ending;
}
} // namespace

QString MakeOutputPath(const QString &outputDir, const QString &name,
                       const std::function<bool(const QString &)> &taken, int maxNumber)
{
    const QString fileName = ReplaceForbiddenChars(TrimControl(name));
    QString base = outputDir;
    if (!base.endsWith(u'/'))
        base += u'/';
    base += fileName;

    const QString first = ChangeFileExt(base, QStringLiteral(".mp3"));
    if (!taken(first))
        return first;
    for (int n = 1; n <= maxNumber; ++n) {
        const QString candidate = ChangeFileExt(base, QStringLiteral("(%1).mp3").arg(n));
        if (!taken(candidate))
            return candidate;
    }
    return QString();
}
