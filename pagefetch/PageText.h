#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whether a Content-Type value names the UTF-8 character set ("UTF-8" or
// "UTF8", any letter case) in its charset parameter.
bool NamesUtf8Charset(const QByteArray &contentType);

// A page body as text: UTF-8 when the content type names it, else one
// character per byte with the byte's value as its code.
QString DecodePageBody(const QByteArray &body, const QByteArray &contentType);

// The lines of a page text, which ends at its first NUL. A line ends at CR LF,
// a lone CR or a lone LF; a break at the very end adds no empty line.
QStringList SplitPageLines(const QString &text);
