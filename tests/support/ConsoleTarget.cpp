// The batch without a window, as the program runs it, but pointed at a
// test's video site: wavelark_consoletarget SITE_BASE ARGUMENT...
// The program's own site base is compiled in; everything else is the
// program's: the same front end, the decoder beside it, the catalogues.
#include "app/CommandLine.h"
#include "app/ConsoleBatch.h"
#include "app/Translations.h"
#include "shell/Settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: wavelark_consoletarget SITE_BASE ARGUMENT...\n", stderr);
        return 2;
    }
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TTranslations translations;
    int coreArgc = 1;
    QCoreApplication app(coreArgc, argv);
    translations.Install();
    const TSettings compiled = TSettings::CompiledIn();
    ConsoleSettings settings;
    settings.siteBase = QString::fromLocal8Bit(argv[1]);
    settings.decoder = QCoreApplication::applicationDirPath() + QStringLiteral("/" WAVELARK_DECODER_FILE);
    settings.decoderMarkers = compiled.DecoderMarkers;
    // A stalled test site is given up on soon.
    settings.connectTimeoutSec = 5;
    settings.stallTimeoutSec = 5;
    return RunConsoleBatch(ParseCommandLine(arguments), settings);
}
