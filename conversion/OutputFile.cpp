#include "conversion/OutputFile.h"

#include "common/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling one counts as absent.
    return info.exists() && !info.isDir();
}

std::optional<std::int64_t> FileSizeOf(const QString &path)
{
    // Non-blocking, so that a fifo standing at the path cannot hold the tick.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    return st.st_size;
}
