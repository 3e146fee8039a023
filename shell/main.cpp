#include "app/CommandLine.h"
#include "app/ConsoleBatch.h"
#include "app/Texts.h"
#include "app/Translations.h"
#include "shell/Settings.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace {

const TTranslations *g_translations = nullptr;
QtMessageHandler g_previousHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    const char *file;
    int line;
    const char *function;
    const char *category;
    QString text;
};
QList<HeldMessage> g_heldMessages;

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(u'\n'))
        std::fputc('\n', stream);
}

// While the application object is made: a display Qt cannot open ends the
// program with one line instead of Qt's abort; other messages are held and
// passed on once the application stands.
void StartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        Print(stderr, g_translations->Translate(Texts::NoDisplay.source));
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages.append({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine line = ParseCommandLine(arguments);
    TTranslations translations;
    g_translations = &translations;

    if (line.action != TCommandLine::Run || line.Console() || !DisplayNamed()) {
        // No window: an application object without a display, for the translations.
        int coreArgc = 1;
        QCoreApplication core(coreArgc, argv);
        translations.Install();
        switch (line.action) {
        case TCommandLine::Help: Print(stdout, Texts::Usage); return 0;
        case TCommandLine::Version: Print(stdout, QStringLiteral("Wavelark " WAVELARK_VERSION)); return 0;
        case TCommandLine::Unknown: Print(stderr, Texts::UnknownOption(line.option)); return kExitUsage;
        case TCommandLine::MissingValue:
            Print(stderr, Texts::OptionNeedsValue(line.option));
            return kExitUsage;
        case TCommandLine::Run: break;
        }
        // A batch without a window: no display, no sound device.
        if (line.Console()) {
            const TSettings settings = TSettings::CompiledIn();
            ConsoleSettings console;
            console.siteBase = settings.SiteBase;
            console.decoder = (settings.DecoderDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/'
                                                             : settings.DecoderDir)
                              + QStringLiteral(WAVELARK_DECODER_FILE);
            console.decoderMarkers = settings.DecoderMarkers;
            console.connectTimeoutSec = settings.ConnectTimeoutSec;
            console.stallTimeoutSec = settings.StallTimeoutSec;
            console.jobSlots = settings.JobSlots;
            console.maxOutputNumber = settings.MaxOutputNumber;
            return RunConsoleBatch(line, console);
        }
        Print(stderr, Texts::NoDisplay);
        return 1;
    }

    // Qt sees no argument: every one of them is ours, already parsed.
    int appArgc = 1;
    g_previousHandler = qInstallMessageHandler(StartupMessage);
    QApplication app(appArgc, argv);
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage &m : std::as_const(g_heldMessages))
        qt_message_output(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
    g_heldMessages.clear();
    translations.Install();

    QApplication::setApplicationName(QStringLiteral("Wavelark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/wavelark.svg")));
    // Names the menu entry, so the desktop matches the window to it.
    QApplication::setDesktopFileName(QStringLiteral(WAVELARK_APP_ID));

    return RunWindows(line.sources);
}
