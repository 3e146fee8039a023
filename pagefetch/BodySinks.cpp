/*
 * Collects a transfer's body, either whole in memory under a size limit or through a buffer
 * written to a descriptor. A false result comes with `error` set. The file form needs a last
 * Flush, since Take leaves less than kWriteBytes waiting.
 */
#include "pagefetch/BodySinks.h"

#include "pagefetch/PageText.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool PageSink::Take(const char *data, size_t n, QString &error)
{
    // Tested before the append, so a refused piece leaves the body as it was.
    if (m_body.size() + qsizetype(n) > kMaxBytes) {
        error = QStringLiteral("The page is larger than %1 bytes").arg(kMaxBytes);
        return false;
    }
    m_body.append(data, qsizetype(n));
    return true;
}

QString PageSink::Text(const QByteArray &contentType) const
{
    return DecodePageBody(m_body, contentType);
}

FileSink::FileSink(int fd)
    : m_fd(fd)
{
    m_pending.reserve(kWriteBytes);
}

bool FileSink::Take(const char *data, size_t n, QString &error)
{
    m_pending.append(data, qsizetype(n));
    return m_pending.size() < kWriteBytes || Flush(error);
}

bool FileSink::Flush(QString &error)
{
    const char *data = m_pending.constData();
    size_t n = size_t(m_pending.size());
    while (n > 0) {
        const ssize_t w = write(m_fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            error = QStringLiteral("Can't write the download: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            // The unwritten rest is dropped: a later Flush has nothing to write and returns true.
            m_pending.clear();
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    m_pending.clear();
    return true;
}
