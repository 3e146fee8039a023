#pragma once

#include <QString>

// The folder chooser with `title`, opening on `folder` when that folder
// exists. True with the chosen path in `folder`; false leaves it unchanged.
bool BrowseForFolder(const QString &title, QString &folder);
