#include "conversion/PipeText.h"

#include <sys/ioctl.h>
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
