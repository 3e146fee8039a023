#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// What a command-line argument or a dropped item becomes on the job list.
enum class TSourceKind {
    File, // an existing local file; the text is its absolute path
    Page, // an address that passes the page address test; the text is trimmed
    Skipped, // neither
};

struct TJobSource {
    TSourceKind Kind = TSourceKind::Skipped;
    QString Text;
};

// A path (relative ones count from `baseDir`) or a file: URL naming an existing
// file is a file job; otherwise the trimmed text is a page job when it passes
// the address test against `siteBase`.
TJobSource ClassifySource(const QString &source, const QString &baseDir, const QString &siteBase);

// The items of a drop, in order: its links (local ones as paths), or else each
// non-blank line of its text. Empty when it carries neither.
QStringList DroppedSources(const QMimeData &data);
