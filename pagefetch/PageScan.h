#pragma once

#include <QString>
#include <QStringList>

// What a watch page tells about its video; each field is empty when the page
// does not hold it.
struct PageFacts {
    QString id; // at least 8 characters
    QString token; // the download's "t" parameter, at least 8 characters
    QString title; // trimmed
};

// Reads the identifier, token and title out of a watch page's lines. A first
// pass looks at the player arguments and the title element, line by line; a
// second pass fills what is still empty from the player address (the site
// base followed by "/v/"), the title meta element and the "t" argument.
// Within a pass the first line that yields a value wins.
PageFacts ScanPage(const QStringList &lines, const QString &siteBase);
