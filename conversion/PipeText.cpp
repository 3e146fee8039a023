/*
 * Drains a pipe without blocking and gathers decoder text. ReadPipeText returns what waits now;
 * DecoderOutput appends text given to it, looks for the input's length until it has one, and then
 * keeps only the tail.
 */
#include "conversion/PipeText.h"

#include "conversion/ProgressText.h"

#include <QByteArray>

#include <cstring>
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

// A Duration line is short; this much before the new text holds its start.
constexpr qsizetype kLineReach = 256;
} // namespace

QString ReadPipeText(int fd, std::int32_t chunk)
{
    if (chunk <= 0 || BytesWaiting(fd) <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    QByteArray bytes;
    ssize_t n = 0;
    do {
        // With a chunk of 4096 and 5000 bytes waiting, the first read fills the chunk and the loop
        // goes on; the second brings 904 and ends it.
        n = ::read(fd, buffer.data(), std::size_t(chunk));
        if (n > 0) {
            const void *zero = std::memchr(buffer.data(), '\0', std::size_t(n));
            bytes.append(buffer.data(), zero ? static_cast<const char *>(zero) - buffer.data() : n);
        }
    } while (n == chunk && BytesWaiting(fd) > 0);
    // Decoded once, so a character cut between two reads stays whole.
    return QString::fromLocal8Bit(bytes);
}

void DecoderOutput::Clear()
{
    m_text.clear();
    m_duration = 0;
}

void DecoderOutput::Add(const QString &text)
{
    if (text.isEmpty())
        return;
    const qsizetype before = m_text.size();
    m_text += text;
    // Searched before the trim below, which could drop the line; the stretch of older text joins a
    // line split between two calls.
    if (m_duration <= 0)
        m_duration = DecoderDuration(m_text.mid(qMax<qsizetype>(0, before - kLineReach))).value_or(0);
    if (m_text.size() > kKeep)
        m_text = m_text.right(kKeep);
}
