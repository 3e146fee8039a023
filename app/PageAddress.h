#pragma once

#include <QString>

// The watch prefix: the site base address followed by "/watch?v=".
QString WatchPrefix(const QString &siteBase);

// Whether a trimmed address may become a page job: not empty, not exactly the
// watch prefix, and its first characters (as many as the base address has),
// with A to Z lowered, equal to the base address.
bool IsPageAddress(const QString &address, const QString &siteBase);
