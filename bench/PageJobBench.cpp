// Runs one page job through the real window, for bench/download.sh:
// wavelark_pagebench SITE-BASE WATCH-ADDRESS OUTPUT-FOLDER
// Prints the seconds from the Convert click until the decoder took the
// downloaded video over, then waits for the batch to end.
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SITE-BASE WATCH-ADDRESS OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    TSettings settings = TSettings::CompiledIn();
    settings.SiteBase = QString::fromLocal8Bit(argv[1]);
    const QString address = QString::fromLocal8Bit(argv[2]);
    PromptRecorder prompts;
    TestWindow w(settings);
    AddPage(w, address);
    if (w->RowCount() != 1) {
        std::fprintf(stderr, "the page address was not taken\n");
        return 1;
    }
    prompts.answers.enqueue(QString::fromLocal8Bit(argv[3]));

    QElapsedTimer clock;
    clock.start();
    Click(w.form.get(), "ConvertToolButton");
    // The click returns once the page job has handed over to the decoder (or failed).
    const double seconds = clock.nsecsElapsed() / 1e9;

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w->IsIdle())
            loop.quit();
    });
    poll.start(50);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    const QStringList messages = prompts.messages();
    std::printf("download_seconds=%.3f\n", seconds);
    std::printf("result=%s\n", qPrintable(w->RowResult(0)));
    for (const QString &m : messages)
        std::printf("message=%s\n", qPrintable(m));
    const bool ok = !w->RowResult(0).isEmpty();
    return ok ? 0 : 1;
}
