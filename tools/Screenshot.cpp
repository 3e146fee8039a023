// Saves a picture of the main window during a batch, for the docs: a
// converted row, a failed one with its reason, two converting side by side
// with their percentages, two waiting, and the batch panel. The batch is real, run by a
// fake decoder (support/BusyBatch) on files in a temporary folder.
// Usage: wavelark_screenshot OUTPUT.png
// Run it on a real display (the screenshot script uses Xvfb) so that fonts and
// style are the ones users see.

#include "app/PageAddress.h"
#include "app/Translations.h"
#include "shell/ConvertUnit.h"
#include "support/BusyBatch.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    // In the user's language, as the program starts (scripts/screenshot sets C).
    TTranslations translations;
    QApplication app(argc, argv);
    translations.Install();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    QApplication::setApplicationName(QStringLiteral("Wavelark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/wavelark.svg")));
    // Without its images the picture would not show the program as it is.
    if (!QFile::exists(QStringLiteral(":/images/add-file.svg"))) {
        std::fprintf(stderr, "the program's images are not compiled in\n");
        return 1;
    }

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/wavelark-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    BusyBatch batch(dir.path());
    PromptRecorder prompts;
    // Two jobs side by side, whatever the machine: both slow ones convert,
    // the file after them waits for a slot and the page job for its turn.
    TSettings settings = batch.Settings(TSettings::CompiledIn());
    settings.JobSlots = 2;
    TestWindow w(settings);
    TConvertForm *form = w.form.get();

    const QString videos = dir.path() + QStringLiteral("/Videos/");
    const struct {
        const char *name, *word;
        std::int64_t bytes;
    } files[] = {{"Harbour Lights.flv", "ok", 9 << 20},
                 {"Broken upload.flv", "broken", 2 << 20},
                 {"Morning Chorus.flv", "slow", 14 << 20},
                 {"Interview, part 2.flv", "slow", 21 << 20},
                 {"Interview, part 3.flv", "ok", 19 << 20}};
    for (const auto &f : files)
        AddFile(w, prompts, BusyBatch::MakeInput(videos + QLatin1String(f.name), f.word, f.bytes));
    AddPage(w, WatchPrefix(form->Settings.SiteBase) + QStringLiteral("Q3bVx7KpL0w"));

    if (form->RowCount() != 6) {
        std::fprintf(stderr, "expected 6 rows, the list has %d\n", form->RowCount());
        return 1;
    }

    // The designed size, or as wide as the window opens for longer captions.
    form->resize(std::max(629, form->width()), 437);
    form->raise();
    form->activateWindow();
    if (!QTest::qWaitForWindowExposed(form, 5000)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    // The batch runs until its third job converts and the panel shows the time left.
    if (!batch.Start(w, prompts)) {
        std::fprintf(stderr, "the batch did not reach its slow job\n");
        return 1;
    }
    // The running job selected: its row and the status line name it.
    form->SelectRow(form->FJobIndex);
    for (const PromptRecorder::Shown &s : prompts.shown) {
        if (s.kind != u"open" && s.kind != u"folder" && s.kind != u"error")
            std::fprintf(stderr, "message shown (%s): %s\n", qPrintable(s.kind), qPrintable(s.text));
    }
    // Let layout and painting settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QTest::qWait(50);

    // Say what does not fit, so that the picture is not the only place to look.
    if (form->size() != QSize(629, 437))
        std::fprintf(stderr, "window is %dx%d, not 629x437: band needs %d px, list %d, status bar %d\n",
                     form->width(), form->height(), form->CoolBar->minimumSizeHint().width(),
                     form->ListView->minimumSizeHint().width(), form->StatusBar->minimumSizeHint().width());
    // The style elides a caption wider than the button less its frame.
    for (QToolButton *b : {form->AddToolButton, form->YoutubeButton, form->DeleteToolButton,
                           form->ConvertToolButton, form->PlayToolButton, form->StopToolButton}) {
        const int room = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int wanted = b->fontMetrics().horizontalAdvance(b->text());
        if (b->size() != QSize(96, 52))
            std::fprintf(stderr, "button \"%s\" is %dx%d, not 96x52\n", qPrintable(b->text()), b->width(),
                         b->height());
        if (wanted > room)
            std::fprintf(stderr, "caption \"%s\" clipped: %d px wide, room for %d (font %s %gpt)\n",
                         qPrintable(b->text()), wanted, room, qPrintable(b->fontInfo().family()),
                         b->fontInfo().pointSizeF());
    }

    // The status bar's parts whole inside the window.
    for (QWidget *part :
         {static_cast<QWidget *>(form->BatchPanel), static_cast<QWidget *>(form->BatchTimeLeft)}) {
        const QRect at(part->mapTo(form, QPoint()), part->size());
        if (!form->rect().contains(at) || part->width() < part->sizeHint().width())
            std::fprintf(stderr, "%s does not fit: %d,%d %dx%d, needs %d wide, window %d wide\n",
                         qPrintable(part->objectName()), at.x(), at.y(), at.width(), at.height(),
                         part->sizeHint().width(), form->width());
    }

    const QPixmap picture = form->grab();
    const bool stopped = BusyBatch::Stop(w);
    if (picture.isNull() || !picture.save(output, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(output));
        return 1;
    }
    if (!stopped)
        std::fprintf(stderr, "the batch did not stop\n");
    std::printf("%s: %dx%d\n", qPrintable(output), picture.width(), picture.height());
    return 0;
}
