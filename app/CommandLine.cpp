/*
 * Sorts the arguments into one action plus a list of sources, and tells from the environment
 * whether a display is named; neither function keeps state between calls.
 */
#include "app/CommandLine.h"

TCommandLine ParseCommandLine(const QStringList &arguments)
{
    TCommandLine line;
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == u"--") {
            // Only the first "--" is consumed; a later one falls through to the last branch and
            // becomes a source.
            options = false;
        } else if (options && argument.startsWith(u'-') && argument.size() > 1) {
            // The first of --help and --version wins; an unknown option anywhere
            // before "--" is an error, as in most programs.
            if (argument == u"-h" || argument == u"--help") {
                if (line.action == TCommandLine::Run)
                    line.action = TCommandLine::Help;
            } else if (argument == u"--version") {
                if (line.action == TCommandLine::Run)
                    line.action = TCommandLine::Version;
            } else {
                line.action = TCommandLine::Unknown;
                line.option = argument;
                return line;
            }
        } else {
            // A lone "-" and an empty argument also land here, since neither counts as an option.
            line.sources << argument;
        }
    }
    // Sources go only with Run: "a.flv --help" gives Help and an empty list.
    if (line.action != TCommandLine::Run)
        line.sources.clear();
    return line;
}

bool DisplayNamed()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
