// The main window as the program runs it, with a fake decoder, for tests that
// signal a whole process: wavelark_signaltarget BIN OUT SITE [JOB...]
// BIN holds the decoder, OUT is the folder a batch converts into, SITE the
// video site's address. With JOBs (file paths or page addresses) the window
// converts them at once; WAVELARK_TEST_SLOTS runs that many side by side. Prints "ready" once the event loop
// runs, and at its end "shown:" with the texts of the boxes it showed, one a line. With
// WAVELARK_TEST_TERM_AT_START set, it sends itself SIGTERM as soon as the first job's text appears on the
// status line.
#include "support/FakeDecoder.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3)
        return 2;
    PromptRecorder prompts;
    TSettings settings = FakeDecoderSettings(args.at(0));
    settings.SiteBase = args.at(2);
    // Jobs side by side, for a test that stops several at once.
    if (const int jobSlots = qEnvironmentVariableIntValue("WAVELARK_TEST_SLOTS"); jobSlots > 0)
        settings.JobSlots = jobSlots;
    TestWindow w(settings);
    if (qEnvironmentVariableIsSet("WAVELARK_TEST_TERM_AT_START"))
        QObject::connect(w.form.get(), &TConvertForm::StatusLineChanged, w.form.get(),
                         [](const QString &text) {
                             static bool sent = false;
                             if (!sent && !text.isEmpty()) {
                                 sent = true;
                                 ::raise(SIGTERM);
                             }
                         });
    if (args.size() > 3) {
        for (const QString &job : args.mid(3)) {
            if (job.startsWith(u"http"))
                AddPage(w, job);
            else
                AddFile(w, prompts, job);
        }
        prompts.answers.enqueue(args.at(1));
        QTimer::singleShot(0, w.form.get(), [&w] { Click(w.form.get(), "ConvertToolButton"); });
    }
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    const int status = app.exec();
    std::printf("shown:\n%s", qPrintable(prompts.messages().join(u'\n')));
    std::fflush(stdout);
    return status;
}
