#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// 1-based position of the first `needle` in `text` that starts at or after
// `start` (1 or more); 0 when there is none. Letter case counts.
int PosFrom(const QString &needle, const QString &text, int start);

// `text` without the characters of codes 0 to 32 at both ends.
QString TrimControl(const QString &text);

// `text` with only the letters A to Z turned into small letters.
QString LowerAZ(const QString &text);

// `name` with every character that may not stand in a portable file name
// (\ / : * ? " < > | and every code below 32) replaced by an underscore.
QString ReplaceForbiddenChars(const QString &name);

// Index of the dot that starts `path`'s extension: the last dot after the
// last "/" or ":". -1 when there is none.
qsizetype ExtensionDot(const QString &path);

// `text` cut to fit `room` by shortening the first of `parts` found in it:
// that part keeps its start and its end around an ellipsis, the rest of
// `text` stays whole. `width` measures a text. With no part of three or more
// characters found, `text` as it is; with too little room, the part keeps
// one character at each end. Either may not fit: the caller cuts the rest.
QString ElideInside(const QString &text, const QStringList &parts, int room,
                    const std::function<int(const QString &)> &width);
