/*
 * Reads the whole argument list in one pass from left to right and gathers it into a TCommandLine;
 * a second function looks at the environment for a named display. An unknown option or a missing
 * value returns at once, so it overrides a help or version request seen earlier. Sources leave the
 * parser only when the action is still Run.
 */
#include "app/CommandLine.h"

TCommandLine ParseCommandLine(const QStringList &arguments)
{
    TCommandLine line;
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == u"--") {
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
            } else if (argument == u"-c" || argument == u"--convert") {
                line.convert = true;
            } else if (argument == u"-q" || argument == u"--quiet") {
                line.quiet = true;
            } else if (argument.startsWith(u"--output=")) {
                line.outputGiven = true;
                // The prefix "--output=" is 9 characters long, so "--output=/tmp" gives "/tmp". A
                // bare "--output=" gives an empty folder with outputGiven set, which
                // RunConsoleBatch reports as a usage error.
                line.output = argument.mid(9);
            } else if (argument == u"-o" || argument == u"--output") {
                // The folder is the next argument whatever it looks like, as in getopt.
                if (i + 1 >= arguments.size()) {
                    line.action = TCommandLine::MissingValue;
                    line.option = argument;
                    line.sources.clear();
                    return line;
                }
                line.outputGiven = true;
                // Stepping i here keeps the loop from reading the folder again as an option or a
                // source: "-o -q" names a folder "-q" and leaves quiet unset.
                line.output = arguments.at(++i);
            } else {
                line.action = TCommandLine::Unknown;
                line.option = argument;
                line.sources.clear();
                return line;
            }
        } else {
            // A lone "-" lands here too, as does a second "--".
            line.sources << argument;
        }
    }
    if (line.action != TCommandLine::Run)
        line.sources.clear();
    return line;
}

bool DisplayNamed()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
