#include "conversion/PipeText.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {
int BytesWaiting(int fd)
{
    int count = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &count) != 0)
        return 0;
    return count;
}
} // namespace

QString ReadPipeText(int fd, std::int32_t chunk)
{
    QString result;
    if (chunk <= 0 || BytesWaiting(fd) <= 0)
        return result;
    std::vector<char> buffer(std::size_t(chunk) + 1, '\0');
    ssize_t n = 0;
    do {
        n = ::read(fd, buffer.data(), std::size_t(chunk));
        if (n > 0) {
            buffer[std::size_t(n)] = '\0';
            result = QString::fromLocal8Bit(buffer.data()); // stops at the first zero byte
        }
    } while (n == chunk && BytesWaiting(fd) > 0);
    return result;
}

std::int64_t FileSizeOf(const QString &path)
{
    // Non-blocking, so that a fifo standing at the path cannot hold the tick.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open output");
    struct stat st;
    const int rc = ::fstat(fd, &st);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw std::system_error(err, std::generic_category(), "cannot measure output");
    return st.st_size;
}

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
