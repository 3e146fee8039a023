#pragma once

#include <QString>
#include <QStringList>

// What the arguments ask for. Everything up to "--" that begins with "-" is
// an option; the rest are files and addresses for the job list, or for a
// batch without a window (--convert).
struct TCommandLine {
    enum Action { Run, Help, Version, Unknown, MissingValue };
    Action action = Run;
    QStringList sources; // for Run
    QString option; // for Unknown and MissingValue: the option at fault
    // --convert: the sources are converted without a window.
    bool convert = false;
    // --output DIR (or --output=DIR, -o DIR): the batch's folder.
    bool outputGiven = false;
    QString output;
    // --quiet: no progress line.
    bool quiet = false;

    // Whether the arguments ask for anything of the batch without a window.
    bool Console() const { return convert || outputGiven || quiet; }
};

TCommandLine ParseCommandLine(const QStringList &arguments);

// Whether Qt has a display to open: a platform named in QT_QPA_PLATFORM,
// or an X11 or Wayland display in the environment.
bool DisplayNamed();
