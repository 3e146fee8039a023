/*
 * Sorts header lines, handed in one at a time and in order, into the state of the latest answer,
 * which each status line wipes and the empty line closing the block judges.
 */
#include "pagefetch/ResponseHeaders.h"

#include <QList>

#include <cstring>

namespace {

bool StartsWithNoCase(const QByteArray &line, const char *prefix)
{
    return line.size() >= qsizetype(std::strlen(prefix))
           && qstrnicmp(line.constData(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

ResponseHeaders::Line ResponseHeaders::Take(const QByteArray &rawLine)
{
    const QByteArray line = rawLine.trimmed();
    if (StartsWithNoCase(line, "HTTP/")) {
        *this = ResponseHeaders();
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2)
            m_status = parts.at(1).toLong();
        return Line::StatusLine;
    } else if (StartsWithNoCase(line, "content-length:")) {
        bool ok = false;
        const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
        if (ok && length >= 0)
            m_declared = length;
    } else if (StartsWithNoCase(line, "transfer-encoding:")) {
        m_chunked = line.mid(18).toLower().contains("chunked");
    } else if (StartsWithNoCase(line, "location:")) {
        m_hasLocation = true;
    } else if (line.isEmpty()) {
        // A 302 with a Location line gives Header here; a 300 without one gives BodyBegins.
        const bool followed = m_status >= 300 && m_status < 400 && m_hasLocation;
        if (m_status >= 200 && m_status < 400 && !followed) {
            // Settled only at the end of the block, since the length and encoding lines may come
            // in either order.
            if (m_chunked)
                m_declared = -1; // a chunked body's length is not declared
            return Line::BodyBegins;
        }
    }
    return Line::Header;
}
