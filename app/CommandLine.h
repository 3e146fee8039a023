#pragma once

#include <QString>
#include <QStringList>

// What the arguments ask for. Everything up to "--" that begins with "-" is
// an option; the rest are files and addresses for the job list.
struct TCommandLine {
    enum Action { Run, Help, Version, Unknown };
    Action action = Run;
    QStringList sources; // for Run
    QString option; // for Unknown: the first option not known
};

TCommandLine ParseCommandLine(const QStringList &arguments);

// Whether Qt has a display to open: a platform named in QT_QPA_PLATFORM,
// or an X11 or Wayland display in the environment.
bool DisplayNamed();
