// Converts the given sources in one batch through the real window, as a user
// would, for bench/batch.sh. A source is a file, or with --site a watch
// address of that site (added through the page address dialog). Prints, one
// per line:
//   elapsed_ms=    the batch's wall time, from the Convert click to idle
//   peak_kib=      this process's peak resident memory (VmHWM)
//   most_decoders= the most decoders seen running at once (sampled now and
//                  then, and whenever the status line changes)
// With WAVELARK_BENCH_SHOW set, the window is shown first.
// Usage: wavelark_batchbench [--site BASE] OUTPUT_FOLDER SOURCE...

#include "bench/RunningDecoders.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// How often the running decoders are counted: often enough to see a batch's
// widest moment, rarely enough to cost the batch nothing measurable.
constexpr int kSampleMs = 100;
// The longest batch a bench waits for.
constexpr int kBatchLimitMs = 30 * 60 * 1000;

// A line "Name:   value kB" of /proc/self/status, in KiB; -1 when missing.
long long StatusKib(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool IsAddress(const QString &source)
{
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    TSettings settings = TSettings::CompiledIn();
    if (args.size() >= 2 && args.front() == QLatin1String("--site")) {
        settings.SiteBase = args.at(1);
        args.remove(0, 2);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s [--site BASE] OUTPUT_FOLDER SOURCE...\n", argv[0]);
        return 2;
    }
    PromptRecorder prompts;
    TestWindow w(settings);
    // On a screen, as a user has it: row and status updates reach a screen
    // reader's bridge only from a window that is shown.
    if (qEnvironmentVariableIsSet("WAVELARK_BENCH_SHOW")) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w.form.get(), 5000))
            return 1;
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &source = args.at(i);
        if (IsAddress(source))
            AddPage(w, source);
        else
            AddFile(w, prompts, source);
    }
    if (w->RowCount() != args.size() - 1) {
        std::fprintf(stderr, "%d of %lld sources became rows\n", w->RowCount(),
                     static_cast<long long>(args.size() - 1));
        return 1;
    }

    prompts.answers.enqueue(args.front());
    QElapsedTimer clock;
    clock.start();
    bool clicked = false;
    // Waits in an event loop, as the program does: QTest::qWaitFor would sleep
    // 10 ms whenever nothing is pending, and charge those sleeps to the batch.
    QEventLoop loop;
    int mostDecoders = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        mostDecoders = std::max(mostDecoders, RunningDecoders());
        // The status line's last change ends the wait; this only backs it up.
        if (clicked && w->IsIdle())
            loop.quit();
    });
    sampler.start(kSampleMs);
    QObject::connect(w.form.get(), &TConvertForm::StatusLineChanged, &loop, [&] {
        // A job's start changes the status line: short jobs are seen there.
        mostDecoders = std::max(mostDecoders, RunningDecoders());
        if (clicked && w->IsIdle())
            loop.quit();
    });
    // A page job's download runs inside the click (in a nested event loop),
    // so the click is queued into the wait, which then already listens.
    QTimer::singleShot(0, w.form.get(), [&] {
        clicked = Click(w.form.get(), "ConvertToolButton");
        if (!clicked || w->IsIdle())
            loop.quit();
    });
    QTimer::singleShot(kBatchLimitMs, &loop, [&] { loop.exit(1); });
    if (loop.exec() != 0 || !clicked) {
        std::fprintf(stderr, clicked ? "the batch did not end\n" : "Convert could not be clicked\n");
        return 1;
    }
    const qint64 elapsed = clock.elapsed();
    sampler.stop();

    int converted = 0;
    for (int row = 0; row < w->RowCount(); ++row)
        converted += w->RowResult(row).isEmpty() ? 0 : 1;
    if (converted != w->RowCount()) {
        std::fprintf(stderr, "%d of %d jobs converted\n", converted, w->RowCount());
        for (const QString &m : prompts.messages())
            std::fprintf(stderr, "%s\n", qPrintable(m));
        return 1;
    }
    std::printf("elapsed_ms=%lld\n", static_cast<long long>(elapsed));
    std::printf("peak_kib=%lld\n", StatusKib("VmHWM"));
    std::printf("most_decoders=%d\n", mostDecoders);
    return 0;
}
