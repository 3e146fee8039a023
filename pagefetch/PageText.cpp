/*
 * Turns a fetched page's bytes into lines: the content type picks the decoding, and the decoded
 * text is cut at its first NUL and then split at CR LF, CR or LF.
 */
#include "pagefetch/PageText.h"

bool NamesUtf8Charset(const QByteArray &contentType)
{
    // Parameters follow the media type, each as name=value after a ';'.
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type, so the search starts at 1; the first charset parameter decides,
    // whatever a later one says.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        value = value.toLower();
        return value == "utf-8" || value == "utf8";
    }
    return false;
}

QString DecodePageBody(const QByteArray &body, const QByteArray &contentType)
{
    return NamesUtf8Charset(contentType) ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

QStringList SplitPageLines(const QString &text)
{
    QStringList lines;
    qsizetype end = text.indexOf(QChar(u'\0'));
    if (end < 0)
        end = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            // In "a\r\nb" the CR at 1 closes "a", i steps over the LF at 2 and start becomes 3:
            // one break, not two.
            if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines << text.mid(start, end - start);
    return lines;
}
