// Converts the given files in one batch through the real window, as a user
// would, and prints the batch's wall time in milliseconds. With
// WAVELARK_BENCH_SHOW set, the window is shown first.
// Usage: wavelark_batchbench OUTPUT_FOLDER FILE...

#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER FILE...\n", argv[0]);
        return 2;
    }
    PromptRecorder prompts;
    TestWindow w(TSettings::compiledIn());
    // On a screen, as a user has it: row and status updates reach a screen
    // reader's bridge only from a window that is shown.
    if (qEnvironmentVariableIsSet("WAVELARK_BENCH_SHOW")) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w.form.get(), 5000))
            return 1;
    }
    for (int i = 2; i < argc; ++i)
        AddFile(w, prompts, QString::fromLocal8Bit(argv[i]));

    prompts.answers.enqueue(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer clock;
    clock.start();
    if (!Click(w.form.get(), "ConvertToolButton"))
        return 1;
    // Waits in an event loop, as the program does: QTest::qWaitFor would sleep
    // 10 ms whenever nothing is pending, and charge those sleeps to the batch.
    QEventLoop loop;
    QObject::connect(w.form.get(), &TConvertForm::StatusLineChanged, &loop, [&] {
        if (w->IsIdle())
            loop.quit();
    });
    QTimer::singleShot(600000, &loop, [&] { loop.exit(1); });
    if (!w->IsIdle() && loop.exec() != 0) {
        std::fprintf(stderr, "the batch did not end\n");
        return 1;
    }
    const qint64 elapsed = clock.elapsed();

    int converted = 0;
    for (int row = 0; row < w->RowCount(); ++row)
        converted += w->RowResult(row).isEmpty() ? 0 : 1;
    if (converted != w->RowCount()) {
        std::fprintf(stderr, "%d of %d jobs converted\n", converted, w->RowCount());
        for (const QString &m : prompts.messages())
            std::fprintf(stderr, "%s\n", qPrintable(m));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(elapsed));
    return 0;
}
