/*
 * Small stateless text functions that return a new value and leave their input unchanged. PosFrom
 * counts positions from 1, ExtensionDot from 0. ElideInside binary-searches how many characters of
 * one part can stay, measuring each trial with the caller's width function.
 */
#include "common/TextHelpers.h"

int PosFrom(const QString &needle, const QString &text, int start)
{
    if (start < 1)
        start = 1;
    const qsizetype at = text.indexOf(needle, start - 1, Qt::CaseSensitive);
    // For "b" in "abcb" with start 3, indexOf looks from 2 and finds 3, so the result is 4.
    return at < 0 ? 0 : int(at) + 1;
}

QString TrimControl(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    // Stopping at first makes text of control characters alone come out empty.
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
        // In "a.b/c" the slash is met before the dot, so the result is -1.
        if (c == u'/' || c == u':')
            break;
    }
    return -1;
}

QString ElideInside(const QString &text, const QStringList &parts, int room,
                    const std::function<int(const QString &)> &width)
{
    if (width(text) <= room)
        return text;
    qsizetype at = -1;
    QString part;
    for (const QString &candidate : parts) {
        if (candidate.size() > 2 && (at = text.indexOf(candidate)) >= 0) {
            part = candidate;
            break;
        }
    }
    if (at < 0)
        return text;
    const QString before = text.left(at);
    const QString after = text.mid(at + part.size());
    // `kept` characters of the part: the larger half from its start, where a
    // name differs first, the rest from its end, where its extension is.
    const auto cut = [&](qsizetype kept) {
        const qsizetype head = (kept + 1) / 2;
        return before + part.left(head) + QChar(0x2026) + part.right(kept - head) + after;
    };
    qsizetype low = 2; // shown even when it does not fit
    // At least one character gives way to the ellipsis. A part of three has low equal to high and
    // skips the search.
    qsizetype high = part.size() - 1;
    while (low < high) {
        // Rounded up so the loop ends: with low 2 and high 3, rounding down would try 2 again and,
        // if it fits, leave low unchanged.
        const qsizetype mid = (low + high + 1) / 2;
        if (width(cut(mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return cut(low);
}
