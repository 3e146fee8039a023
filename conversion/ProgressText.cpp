#include "conversion/ProgressText.h"

#include "common/TextHelpers.h"
#include "shell/Texts.h"

#include <QLocale>

namespace {

// An optional sign and digits only, within 32 bits; 0 for anything else.
std::int32_t ToInt32OrZero(const QString &text)
{
    bool ok = false;
    const QString digits = (text.startsWith(u'+') || text.startsWith(u'-')) ? text.mid(1) : text;
    if (digits.isEmpty())
        return 0;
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
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

} // namespace

QString FormatSize(std::int64_t bytes)
{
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
    QString size = TrimControl(LowerAZ(chunk.mid(a + 4, b - a - 5)));
    if (size.endsWith(QStringLiteral("kb"))) {
        const std::int32_t k = ToInt32OrZero(size.chopped(2));
        if (k > 0)
            size = FormatSize(std::int64_t(k) * 1024);
    }
    return size;
}
