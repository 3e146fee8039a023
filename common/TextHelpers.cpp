/*
 * Stateless string helpers that return new values and leave their arguments unchanged. They
 * compare fixed character codes, so the user's locale has no effect on the results.
 */
#include "common/TextHelpers.h"

int PosFrom(const QString &needle, const QString &text, int start)
{
    if (start < 1)
        start = 1;
    // Converts between 1-based and 0-based positions: "b" in "abcb" from 3 is searched from index
    // 2, found at index 3 and returned as 4.
    const qsizetype at = text.indexOf(needle, start - 1, Qt::CaseSensitive);
    return at < 0 ? 0 : int(at) + 1;
}

QString TrimControl(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // In an all-blank text this loop reaches the end, so the next one stops at once and the result
    // is empty.
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString LowerAZ(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

namespace {
bool IsForbiddenInFileName(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|': return true;
    default: return c.unicode() < 32;
    }
}
} // namespace

QString ReplaceForbiddenChars(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (IsForbiddenInFileName(c))
            c = u'_';
    }
    return out;
}

qsizetype ExtensionDot(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'.')
            return i;
        // A separator met before a dot ends the backward scan: "a.b/c" gives -1, "a.b/c.flv" gives
        // 5.
        if (c == u'/' || c == u':')
            break;
    }
    return -1;
}
