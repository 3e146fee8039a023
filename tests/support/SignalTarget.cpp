// The main window as the program runs it, with a fake decoder, for tests that
// signal a whole process: wavelark_signaltarget BIN OUT SITE [JOB]
// BIN holds the decoder, OUT is the folder a batch converts into, SITE the
// video site's address. With a JOB (a file path or a page address) the window
// converts it at once. Prints "ready" once the event loop runs.
#include "support/FakeDecoder.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QTimer>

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
    TestWindow w(settings);
    if (args.size() > 3) {
        const QString job = args.at(3);
        if (job.startsWith(u"http"))
            AddPage(w, job);
        else
            AddFile(w, prompts, job);
        prompts.answers.enqueue(args.at(1));
        QTimer::singleShot(0, w.form.get(), [&w] { Click(w.form.get(), "ConvertToolButton"); });
    }
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
