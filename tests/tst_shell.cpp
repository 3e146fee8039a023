#include "shell/YoutubeUnit.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
const char *const kButtons[] = {"AddToolButton", "DeleteToolButton", "ConvertToolButton",
                                "YoutubeButton", "PlayToolButton",   "StopToolButton"};

QStringList Sources(const TestWindow &w)
{
    QStringList out;
    for (int row = 0; row < w->RowCount(); ++row)
        out << w->RowSource(row);
    return out;
}
} // namespace

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void windowLayout();
    void addFile();
    void addFileDuplicatesAndCancel();
    void addFileInRootFolder();
    void addPage_data();
    void addPage();
    void pageDuplicatesAcrossKinds();
    void deleteRows();
    void busyMode();
    void closeRefusedWhileBusy();
    void pageDialog_data();
    void pageDialog();
    void pageDialogEmptiedBeforeShow();
    void destroyRemovesTempVideo();
};

void TestShell::windowLayout()
{
    PromptRecorder prompts;
    TestWindow w;
    QCOMPARE(w->windowTitle(), QStringLiteral("Wavelark 1.2"));
    const QStringList captions{"Add FLV File", "Delete File/Page", "Convert to MP3",
                               "Add Youtube Page", "Play MP3 File", "Stop Play"};
    for (int i = 0; i < 6; ++i) {
        auto *b = Child<QToolButton>(w.form.get(), kButtons[i]);
        QCOMPARE(b->text(), captions.at(i));
        QVERIFY(b->isEnabled());
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(!b->icon().isNull());
    }
    auto *list = Child<QTreeWidget>(w.form.get(), "ListView");
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("File / WebPage"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("MP3 File Name"));
    QCOMPARE(list->columnWidth(0), 320);
    QCOMPARE(list->columnWidth(1), 280);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    auto *panel0 = Child<QLabel>(w.form.get(), "Panel0");
    QCOMPARE(panel0->text(), TestSettings().PublisherUrl);
    QCOMPARE(panel0->width(), 200);
    w->resize(800, 437);
    QTRY_COMPARE(Child<QLabel>(w.form.get(), "Panel1")->width(), 430);
    QCOMPARE(w->StatusLine(), QString());

    // Toolbar first in the tab order, the list after it.
    QCOMPARE(Child<QWidget>(w.form.get(), "StopToolButton")->nextInFocusChain(), list);

    QVERIFY(w->FAppDir.endsWith(u'/'));
    QCOMPARE(w->FAppDir, QCoreApplication::applicationDirPath() + u'/');
    QCOMPARE(w->FJobIndex, -1);
    QCOMPARE(w->FReadChunk, 1024);
    QVERIFY(!w->Timer->isActive());
    QCOMPARE(w->Timer->interval(), 100);

    // A larger window gives a larger list; the bars keep their heights.
    const int listHeight = list->height();
    const int barHeight = w->CoolBar->height();
    w->resize(800, 700);
    QTRY_VERIFY(list->height() > listHeight);
    QCOMPARE(w->CoolBar->height(), barHeight);
}

void TestShell::addFile()
{
    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, QStringLiteral("/videos/My Clip.flv"));
    QCOMPARE(w->RowCount(), 1);
    QCOMPARE(w->RowSource(0), QStringLiteral("/videos/My Clip.flv"));
    QCOMPARE(w->RowKind(0), 0);
    QCOMPARE(w->RowResult(0), QString());
    QCOMPARE(w->SelectedRow(), 0);
    QCOMPARE(w->FOutputDir, QStringLiteral("/videos"));

    AddFile(w, prompts, QStringLiteral("/other/b.flv"));
    QCOMPARE(w->RowCount(), 2);
    QCOMPARE(w->SelectedRow(), 1);
    QCOMPARE(w->FOutputDir, QStringLiteral("/other"));
    QVERIFY(prompts.messages().isEmpty());
    // The dialog starts on the name chosen last time.
    QCOMPARE(prompts.shown.last().kind, QStringLiteral("open"));
    QVERIFY(prompts.shown.last().text.endsWith(QStringLiteral("My Clip.flv")));
}

void TestShell::addFileDuplicatesAndCancel()
{
    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, QStringLiteral("/a/clip.flv"));
    AddFile(w, prompts, QStringLiteral("/b/other.flv"));
    QCOMPARE(w->FOutputDir, QStringLiteral("/b"));

    // The same path again selects its row and leaves the output folder alone.
    AddFile(w, prompts, QStringLiteral("/a/clip.flv"));
    QCOMPARE(w->RowCount(), 2);
    QCOMPARE(w->SelectedRow(), 0);
    QCOMPARE(w->FOutputDir, QStringLiteral("/b"));

    // Letter case counts.
    AddFile(w, prompts, QStringLiteral("/a/Clip.flv"));
    QCOMPARE(Sources(w), QStringList({"/a/clip.flv", "/b/other.flv", "/a/Clip.flv"}));

    // Cancel: nothing changes.
    w->SelectRow(1);
    AddFile(w, prompts, QString());
    QCOMPARE(w->RowCount(), 3);
    QCOMPARE(w->SelectedRow(), 1);
    QCOMPARE(w->FOutputDir, QStringLiteral("/a"));
    QVERIFY(prompts.messages().isEmpty());
}

void TestShell::addFileInRootFolder()
{
    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, QStringLiteral("/clip.flv"));
    QCOMPARE(w->FOutputDir, QStringLiteral("/"));
}

void TestShell::addPage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused with the message

    const QString base = TestSettings().SiteBase; // http://www.videosite.test
    const QString prefix = base + "/watch?v=";
    QTest::newRow("address") << prefix + "abcdefghijk" << prefix + "abcdefghijk";
    QTest::newRow("blanks trimmed") << "  \t" + prefix + "abc \n" << prefix + "abc";
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only blanks") << "   " << QString();
    QTest::newRow("watch prefix alone") << prefix << QString();
    QTest::newRow("watch prefix with blanks") << prefix + "   " << QString();
    QTest::newRow("capital scheme and host") << "HTTP://WWW.VideoSite.TEST/watch?v=x"
                                             << "HTTP://WWW.VideoSite.TEST/watch?v=x";
    QTest::newRow("watch prefix in capitals") << "HTTP://www.videosite.test/watch?v="
                                              << "HTTP://www.videosite.test/watch?v=";
    QTest::newRow("shorter than base") << base.left(base.size() - 1) << QString();
    QTest::newRow("base alone") << base << base;
    QTest::newRow("base and any text") << base + "zzz" << base + "zzz";
    QTest::newRow("other site") << "http://www.elsewhere.test/watch?v=abc" << QString();
    QTest::newRow("https") << "https://www.videosite.test/watch?v=abc" << QString();
}

void TestShell::addPage()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    PromptRecorder prompts;
    TestWindow w;
    AddPage(w, typed);
    if (stored.isEmpty()) {
        QCOMPARE(w->RowCount(), 0);
        QCOMPARE(prompts.messages(), QStringList{"Please input one Youtube WebPage."});
        QCOMPARE(prompts.shown.first().kind, QStringLiteral("information"));
        QCOMPARE(prompts.shown.first().caption, QStringLiteral("INFORMATION"));
        QCOMPARE(prompts.shown.first().owner, w.form.get());
    } else {
        QCOMPARE(Sources(w), QStringList{stored});
        QCOMPARE(w->RowKind(0), 1);
        QCOMPARE(w->SelectedRow(), 0);
        QVERIFY(prompts.messages().isEmpty());
    }
}

void TestShell::pageDuplicatesAcrossKinds()
{
    PromptRecorder prompts;
    TestWindow w;
    const QString page = TestSettings().SiteBase + "/watch?v=abc";
    AddPage(w, page);
    AddFile(w, prompts, QStringLiteral("/v/clip.flv"));
    QCOMPARE(w->FOutputDir, QStringLiteral("/v"));

    // The same address with other blanks selects the first row.
    AddPage(w, "   " + page + " ");
    QCOMPARE(w->RowCount(), 2);
    QCOMPARE(w->SelectedRow(), 0);

    // A file job's path typed as an address selects that row, without the address test.
    AddPage(w, QStringLiteral("/v/clip.flv"));
    QCOMPARE(w->RowCount(), 2);
    QCOMPARE(w->SelectedRow(), 1);
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(w->FOutputDir, QStringLiteral("/v"));
}

void TestShell::deleteRows()
{
    PromptRecorder prompts;
    TestWindow w;
    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(prompts.messages(), QStringList{"Please select one File or Webpage."});
    QCOMPARE(prompts.shown.first().caption, QStringLiteral("INFORMATION"));
    prompts.clear();

    for (const char *name : {"/a/1.flv", "/a/2.flv", "/a/3.flv"})
        AddFile(w, prompts, QLatin1String(name));
    // Delete right after an add removes the row just added; the new last row is selected.
    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(Sources(w), QStringList({"/a/1.flv", "/a/2.flv"}));
    QCOMPARE(w->SelectedRow(), 1);

    AddFile(w, prompts, QStringLiteral("/a/3.flv"));
    w->SelectRow(0);
    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(Sources(w), QStringList({"/a/2.flv", "/a/3.flv"}));
    QCOMPARE(w->SelectedRow(), 0);

    w->SelectRow(1);
    Click(w.form.get(), "DeleteToolButton");
    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(w->RowCount(), 0);
    QCOMPARE(w->SelectedRow(), -1);
    QVERIFY(prompts.messages().isEmpty());

    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(prompts.messages(), QStringList{"Please select one File or Webpage."});
}

void TestShell::busyMode()
{
    PromptRecorder prompts;
    TestWindow w;
    w->SetStatusLine(QStringLiteral("before"));
    w->EnterBusyMode();
    for (const char *name : kButtons)
        QVERIFY2(!Child<QWidget>(w.form.get(), name)->isEnabled(), name);
    QVERIFY(!w->IsIdle());
    QCOMPARE(w->StatusLine(), QString());
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QVERIFY(w->ListView->isEnabled());

    // Already busy: the status line keeps its text.
    w->SetStatusLine(QStringLiteral("working"));
    w->EnterBusyMode();
    QCOMPARE(w->StatusLine(), QStringLiteral("working"));
    // A second direct switch still empties it.
    w->SetCommandsEnabled(false);
    QCOMPARE(w->StatusLine(), QString());

    w->SetStatusLine(QStringLiteral("done"));
    w->SetCommandsEnabled(true);
    for (const char *name : kButtons)
        QVERIFY2(Child<QWidget>(w.form.get(), name)->isEnabled(), name);
    QCOMPARE(w->StatusLine(), QString());
    QVERIFY(!QApplication::overrideCursor());
    w->SetCommandsEnabled(true);
    QVERIFY(!QApplication::overrideCursor());
}

void TestShell::closeRefusedWhileBusy()
{
    PromptRecorder prompts;
    TestWindow w;
    w->EnterBusyMode();
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(prompts.shown.isEmpty());
    w->SetCommandsEnabled(true);
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
}

void TestShell::pageDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("added");
    QTest::newRow("OK") << "OKBtn" << true;
    QTest::newRow("Enter") << "Enter" << true;
    QTest::newRow("Cancel") << "CancelBtn" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void TestShell::pageDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, added);
    PromptRecorder prompts;
    TestWindow w;
    QCOMPARE(YoutubeDlg->windowTitle(), QStringLiteral("Youtube WebPage"));
    QCOMPARE(YoutubeDlg->ExampleLabel->text().left(13), QStringLiteral("For example: "));
    QVERIFY(YoutubeDlg->ExampleLabel->text().startsWith("For example: " + TestSettings().SiteBase
                                                        + "/watch?v="));

    AnswerPageDialog(TestSettings().SiteBase + "/watch?v=abc", button);
    Click(w.form.get(), "YoutubeButton");
    QVERIFY(!YoutubeDlg->isVisible());
    QCOMPARE(w->RowCount(), added ? 1 : 0);
    QVERIFY(prompts.messages().isEmpty());
}

void TestShell::pageDialogEmptiedBeforeShow()
{
    PromptRecorder prompts;
    TestWindow w;
    AddPage(w, QStringLiteral("typed before"));
    QCOMPARE(prompts.messages(), QStringList{"Please input one Youtube WebPage."});

    QString seen = QStringLiteral("not shown");
    QTimer::singleShot(0, [&seen] {
        seen = YoutubeDlg->Edit->text();
        YoutubeDlg->CancelBtn->click();
    });
    Click(w.form.get(), "YoutubeButton");
    QCOMPARE(seen, QString());
}

void TestShell::destroyRemovesTempVideo()
{
    PromptRecorder prompts;
    QTemporaryDir dir;
    const QString temp = dir.filePath(QStringLiteral("abcdefghijk.flv"));
    {
        QFile f(temp);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    {
        TestWindow w;
        w->FTempVideoPath = temp;
    }
    QVERIFY(!QFile::exists(temp));

    // An empty name or a file already gone causes nothing.
    TestWindow w;
    w->FTempVideoPath = dir.filePath(QStringLiteral("gone.flv"));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
