/*
 * Answers two questions about a path: whether something other than a folder stands there, and how
 * long the file is, measured on an opened descriptor.
 */
#include "conversion/OutputFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling one counts as absent.
    return info.exists() && !info.isDir();
}

std::int64_t FileSizeOf(const QString &path)
{
    // Non-blocking, so that a fifo standing at the path cannot hold the tick.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open output");
    struct stat st;
    const int rc = ::fstat(fd, &st);
    // Kept before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw std::system_error(err, std::generic_category(), "cannot measure output");
    return st.st_size;
}
