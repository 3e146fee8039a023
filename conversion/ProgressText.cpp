/*
 * Turns decoder output and byte counts into the sizes and percentages shown to the user. The
 * parsers return nullopt when a marker or a length is missing, so that "unknown" stays distinct
 * from zero. DecoderDuration yields seconds, the unit ProgressPercent expects for its duration.
 */
#include "conversion/ProgressText.h"

#include "app/Texts.h"
#include "common/TextHelpers.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

// An optional sign and digits only, within 32 bits; 0 for anything else.
std::int32_t ToInt32OrZero(const QString &text)
{
    bool ok = false;
    const QString digits = (text.startsWith(u'+') || text.startsWith(u'-')) ? text.mid(1) : text;
    if (digits.isEmpty())
        return 0;
    // Checked by hand because toLongLong would also accept surrounding spaces.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return std::int32_t(value);
}

QString TwoDecimals(double value)
{
    QString text = QString::asprintf("%.2f", value);
    // asprintf writes a point whatever the locale, so there is exactly one to replace.
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

} // namespace

QString FormatSize(std::int64_t bytes)
{
    // Units are decimal: 1536 bytes become 1.54 KB.
    if (bytes >= 1000000)
        return Texts::Megabytes(TwoDecimals(double(bytes) / 1000000.0));
    if (bytes >= 1000)
        return Texts::Kilobytes(TwoDecimals(double(bytes) / 1000.0));
    return Texts::Bytes(QString::number(bytes));
}

std::optional<QString> ProgressSizeText(const QString &chunk)
{
    const int a = PosFrom(QStringLiteral("size="), chunk, 1);
    const int b = PosFrom(QStringLiteral("time="), chunk, a);
    if (a == 0 || b <= a)
        return std::nullopt;
    // Positions count from 1, so a + 4 is the index just past "size=". For "size= 256kB time="
    // this leaves "256kb", which becomes 262144 bytes and shows as 262.14 KB.
    QString size = TrimControl(LowerAZ(chunk.mid(a + 4, b - a - 5)));
    if (size.endsWith(QStringLiteral("kb"))) {
        const std::int32_t k = ToInt32OrZero(size.chopped(2));
        if (k > 0)
            size = FormatSize(std::int64_t(k) * 1024);
    }
    return size;
}

namespace {
double ClockSeconds(const QRegularExpressionMatch &m)
{
    return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
}
} // namespace

std::optional<double> DecoderDuration(const QString &output)
{
    static const QRegularExpression duration(QStringLiteral(R"(Duration: (\d+):(\d\d):(\d\d(?:\.\d+)?))"));
    const QRegularExpressionMatch m = duration.match(output);
    if (!m.hasMatch())
        return std::nullopt;
    return ClockSeconds(m);
}

std::optional<int> ProgressPercent(const QString &chunk, double duration)
{
    static const QRegularExpression time(QStringLiteral(R"(time=(\d+):(\d\d):(\d\d(?:\.\d+)?))"));
    // Written as a negation so that NaN is refused too.
    if (!(duration > 0))
        return std::nullopt;
    QRegularExpressionMatch last;
    // A chunk may hold several progress lines; the newest one counts.
    for (const QRegularExpressionMatch &m : time.globalMatch(chunk))
        last = m;
    if (!last.hasMatch())
        return std::nullopt;
    // 00:01:30 of 360 seconds gives 25; a time past the announced length stays at 100.
    return int(qBound(0.0, ClockSeconds(last) / duration * 100.0, 100.0));
}

std::optional<int> DownloadPercent(std::int64_t count, std::int64_t length)
{
    if (length <= 0)
        return std::nullopt;
    // The division rounds down: 999 of 1000 bytes is 99, so 100 appears only once the whole length
    // has come.
    return int(std::clamp<std::int64_t>(count * 100 / length, 0, 100));
}
