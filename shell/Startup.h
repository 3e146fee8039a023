#pragma once

#include <QStringList>

// The windows' part of the start-up, once the application object stands and
// speaks the user's language: the main window (whose start-up boxes may
// come first), the page address dialog, the jobs named on the command line
// and the event loop. Returns the program's exit status.
int RunWindows(const QStringList &sources);
