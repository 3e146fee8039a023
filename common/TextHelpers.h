#pragma once

#include <QString>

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
