#include "app/JobSource.h"

#include "app/PageAddress.h"
#include "common/TextHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

TJobSource ClassifySource(const QString &source, const QString &baseDir, const QString &siteBase)
{
    const QString trimmed = TrimControl(source);
    if (trimmed.isEmpty())
        return {};

    // A file manager may hand over file: URLs instead of paths. A name may
    // end in blanks, so the text as given is tried before the trimmed one.
    QStringList paths{source, trimmed};
    if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(trimmed);
        paths = {url.isLocalFile() ? url.toLocalFile() : QString()};
    }
    for (const QString &given : paths) {
        if (given.isEmpty())
            continue;
        const QString path = QDir::cleanPath(QDir(baseDir).absoluteFilePath(given));
        if (QFileInfo(path).isFile())
            return {TSourceKind::File, path};
    }
    if (IsPageAddress(trimmed, siteBase))
        return {TSourceKind::Page, trimmed};
    return {};
}

QStringList DroppedSources(const QMimeData &data)
{
    QStringList out;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            const QString item = url.isLocalFile() ? url.toLocalFile() : url.toString();
            if (!item.isEmpty())
                out << item;
        }
        return out;
    }
    // Several addresses may come as lines of one text.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]+"));
    for (const QString &line : data.text().split(lineBreak)) {
        if (!TrimControl(line).isEmpty())
            out << line;
    }
    return out;
}
