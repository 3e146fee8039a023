/*
 * Exercises the main window and its page dialog as a user would, by clicks, keys, drops and start
 * arguments, then reads the job rows, selection, output folder and status line back. A test that
 * needs a window builds a fresh one, with a PromptRecorder declared before it so that the recorder
 * outlives the window; the recorder feeds answers to the file dialog and keeps what was shown.
 * Table driven tests take their rows from the matching _data slot, where "<dir>" and "<site>" are
 * filled in by Expand at run time. Classifying sources, splitting dropped data and shortening text
 * are also tested directly, without a window.
 */
#include "app/JobSource.h"
#include "common/TextHelpers.h"
#include "shell/YoutubeUnit.h"
#include "support/Checks.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The order matters: windowLayout and buttonToolTips pair these names by index with their own
// lists of captions and tips, and both loop to 6. A button added or moved here needs the same
// change in those lists and bounds.
const char *const kButtons[] = {"AddToolButton", "DeleteToolButton", "ConvertToolButton",
                                "YoutubeButton", "PlayToolButton",   "StopToolButton"};

// Gives the row sources from top to bottom, so one comparison checks the count, the order and the
// text of the rows together.
QStringList Sources(const TestWindow &w)
{
    QStringList out;
    for (int row = 0; row < w->RowCount(); ++row)
        out << w->RowSource(row);
    return out;
}

// Empty files of these names in `dir`, and a folder "sub".
void MakeFiles(const QTemporaryDir &dir, const QStringList &names)
{
    // QVERIFY returns from the function it stands in, so a failure here ends only this helper. The
    // calling test is marked as failed but runs on.
    QVERIFY(dir.isValid());
    for (const QString &name : names)
        Touch(dir.filePath(name));
    // mkpath also succeeds when the folder is already there. The folder gives the tests a path
    // that exists but is no file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
}

// `texts` with "<dir>" standing for `dir` and "<site>" for the test site's base address.
QStringList Expand(const QStringList &texts, const QString &dir)
{
    QStringList out;
    // The loop variable is a copy because replace changes the string in place; the caller's table
    // row stays as it was. One text goes in and one comes out, even for an empty text, which is
    // why callers can pass a single text and take first() of the result.
    for (QString t : texts)
        out << t.replace(QLatin1String("<dir>"), dir)
                   .replace(QLatin1String("<site>"), TestSettings().SiteBase);
    return out;
}

// Drags `data` over the job list and drops it, as a file manager offering
// copy and move would with Shift held, which proposes a move. Returns whether
// the list took the drag and the drop; `proposed` gets what the drop proposed.
bool DropOnList(TestWindow &w, const QMimeData &data, Qt::DropAction *done = nullptr,
                Qt::DropAction *proposed = nullptr)
{
    // Drag events for a scrolling view arrive at its viewport, not at the view itself, so they are
    // sent there.
    QWidget *viewport = w->ListView->viewport();
    const QPointF at = viewport->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    // The events only point to `data`, so it has to outlive both. sendEvent delivers at once, and
    // the drag has to be offered before the drop as in a real one.
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    // What is proposed follows from the offered actions and the modifiers when the event is built,
    // so it can be read before the list sees the event.
    if (proposed)
        *proposed = drop.proposedAction();
    QApplication::sendEvent(viewport, &drop);
    // Read only after delivery, since the receiver may replace the action while it handles the
    // drop.
    if (done)
        *done = drop.dropAction();
    // A list that takes the drag but then refuses the drop counts as a refusal, and so does the
    // reverse.
    return enter.isAccepted() && drop.isAccepted();
}
} // namespace

// QtTest runs the private slots in the order of declaration. A slot named like another plus
// "_data" is not a test: it fills the table first, and its partner then runs once for each row. A
// new table slot therefore needs exactly that name, and the column names and types have to match
// the QFETCH lines of the partner.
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
    void classifySource_data();
    void classifySource();
    void droppedSources_data();
    void droppedSources();
    void addSeveralFiles_data();
    void addSeveralFiles();
    void dropOnList_data();
    void dropOnList();
    void startArguments_data();
    void startArguments();
    void keys_data();
    void keys();
    void buttonToolTips();
    void cutTextToolTip_data();
    void cutTextToolTip();
    void elideInside_data();
    void elideInside();
    void pageDialogFocus_data();
    void pageDialogFocus();
};

// Pins down the state of a window nobody has touched yet: captions, sizes, column setup, focus
// order and the starting values of its fields.
void TestShell::windowLayout()
{
    PromptRecorder prompts;
    TestWindow w;
    QCOMPARE(w->windowTitle(), QStringLiteral("Wavelark 1.2"));
    const QStringList captions{"Add FLV File",     "Delete File/Page", "Convert to MP3",
                               "Add Youtube Page", "Play MP3 File",    "Stop Play"};
    // Index i picks the button and its caption from two parallel lists, so "ConvertToolButton" at
    // 2 goes with "Convert to MP3".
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
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    auto *panel0 = Child<QLabel>(w.form.get(), "Panel0");
    QCOMPARE(panel0->text(), TestSettings().PublisherUrl);
    QCOMPARE(panel0->width(), 200);
    // The layout may settle only after events have run, so the panel width is polled with
    // QTRY_COMPARE rather than read once.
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
    // Both heights are taken at 800 by 437. The next resize changes the height alone, so the
    // growth of the list cannot come from the width.
    const int barHeight = w->CoolBar->height();
    w->resize(800, 700);
    QTRY_VERIFY(list->height() > listHeight);
    QCOMPARE(w->CoolBar->height(), barHeight);
}

// Each new file becomes the last row and the selected one, and its folder, without a closing
// slash, becomes the output folder.
void TestShell::addFile()
{
    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, QStringLiteral("/videos/My Clip.flv"));
    QCOMPARE(w->RowCount(), 1);
    QCOMPARE(w->RowSource(0), QStringLiteral("/videos/My Clip.flv"));
    QCOMPARE(w->RowKind(0), 0);
    // QCOMPARE treats a null and an empty QString as equal, so this accepts either for a row that
    // has no result yet.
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
    // The last record was made when the dialog opened for the second file, so it holds the first
    // choice, "My Clip.flv", and not "/other/b.flv".
    QVERIFY(prompts.shown.last().text.endsWith(QStringLiteral("My Clip.flv")));
}

// Duplicates are found by comparing whole paths. A repeat moves only the selection, while a new
// path moves both the selection and the output folder.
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
    // The third path differs from the first in one capital, so it gets a row of its own. It also
    // moves the output folder from "/b" back to "/a", which the check after the cancelled dialog
    // relies on.
    QCOMPARE(Sources(w), QStringList({"/a/clip.flv", "/b/other.flv", "/a/Clip.flv"}));

    // Cancel: nothing changes.
    w->SelectRow(1);
    // A null string stands for a cancelled dialog.
    AddFile(w, prompts, QString());
    QCOMPARE(w->RowCount(), 3);
    QCOMPARE(w->SelectedRow(), 1);
    // Row 1 is "/b/other.flv", yet the folder is still "/a" from the last file added: selecting a
    // row does not change the output folder.
    QCOMPARE(w->FOutputDir, QStringLiteral("/a"));
    QVERIFY(prompts.messages().isEmpty());
}

// The root is the one folder whose name is its slash. Cutting the path before the last slash, as
// works for "/videos/x.flv", would leave an empty folder name here.
void TestShell::addFileInRootFolder()
{
    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, QStringLiteral("/clip.flv"));
    QCOMPARE(w->FOutputDir, QStringLiteral("/"));
}

// Typed texts with the row text they should give. Blanks are trimmed before any test, and the
// trimmed text is stored with its letter case untouched.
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
    // The base address is matched without regard to letter case, but the test for a watch prefix
    // with nothing after it does regard case. So the prefix alone is refused as written in the
    // settings and accepted when it starts with "HTTP".
    QTest::newRow("capital scheme and host") << "HTTP://WWW.VideoSite.TEST/watch?v=x"
                                             << "HTTP://WWW.VideoSite.TEST/watch?v=x";
    QTest::newRow("watch prefix in capitals") << "HTTP://www.videosite.test/watch?v="
                                              << "HTTP://www.videosite.test/watch?v=";
    // One character less than the base cannot start with it. This is the edge just below the next
    // row, where the base alone is enough.
    QTest::newRow("shorter than base") << base.left(base.size() - 1) << QString();
    QTest::newRow("base alone") << base << base;
    QTest::newRow("base and any text") << base + "zzz" << base + "zzz";
    QTest::newRow("other site") << "http://www.elsewhere.test/watch?v=abc" << QString();
    // The scheme is part of the base address, so another scheme fails even on the same host.
    QTest::newRow("https") << "https://www.videosite.test/watch?v=abc" << QString();
}

void TestShell::addPage()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    PromptRecorder prompts;
    TestWindow w;
    AddPage(w, typed);
    // An empty expectation means a refusal: no row, and one information box that belongs to the
    // main window. Any other value is the source of the only row, which has kind 1 for a page
    // where addFile sees 0 for a file.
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

// Files and pages share one list of sources, so a duplicate is found whatever kind of job holds
// it.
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
    // "/v/clip.flv" would be refused as an address. It passes without a message because the lookup
    // among the rows comes before the address test; with the order reversed, this would end in the
    // information box.
    QCOMPARE(w->RowCount(), 2);
    QCOMPARE(w->SelectedRow(), 1);
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(w->FOutputDir, QStringLiteral("/v"));
}

// After a deletion the selection stays at the same row number, or moves to the new last row when
// the deleted row was the last. An empty list has selection -1, and deleting then only shows the
// message.
void TestShell::deleteRows()
{
    PromptRecorder prompts;
    TestWindow w;
    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(prompts.messages(), QStringList{"Please select one File or Webpage."});
    QCOMPARE(prompts.shown.first().caption, QStringLiteral("INFORMATION"));
    // Forgets the first message, so that the later check for no messages covers only the deletions
    // in between.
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
    // Row 0 was deleted and "/a/2.flv" moved up into its place, so the selection is still 0 but on
    // another file.
    QCOMPARE(Sources(w), QStringList({"/a/2.flv", "/a/3.flv"}));
    QCOMPARE(w->SelectedRow(), 0);

    w->SelectRow(1);
    Click(w.form.get(), "DeleteToolButton");
    // Nothing is selected by hand between the two clicks. The second one works only because the
    // first left row 0 selected.
    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(w->RowCount(), 0);
    QCOMPARE(w->SelectedRow(), -1);
    QVERIFY(prompts.messages().isEmpty());

    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(prompts.messages(), QStringList{"Please select one File or Webpage."});
}

// EnterBusyMode and SetCommandsEnabled(false) differ in one point. The first does nothing to the
// status line when the window is already busy, while the second empties it every time.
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
    // The list stays enabled while busy, so drops and keys still reach it. They have to be turned
    // down by the busy state itself, which dropOnList and keys check.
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
    // Qt keeps override cursors on a stack, and overrideCursor is null only when that stack is
    // empty. Three calls asked for the busy state and one ended it, so the wait cursor must have
    // been pushed just once.
    QVERIFY(!QApplication::overrideCursor());
    // Enabling commands that are already enabled must not take another cursor off the stack.
    w->SetCommandsEnabled(true);
    QVERIFY(!QApplication::overrideCursor());
}

// close returns false when the window refuses the close event. The refusal is silent, and closing
// works again as soon as the commands are enabled.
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

// Goes through the dialog once for each way of ending it. OK and Enter add the page; Cancel and
// Escape leave the list empty although a valid address was typed.
void TestShell::pageDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, added);
    PromptRecorder prompts;
    TestWindow w;
    QCOMPARE(YoutubeDlg->windowTitle(), QStringLiteral("Youtube WebPage"));
    // 13 is the length of "For example: " with its closing blank.
    QCOMPARE(YoutubeDlg->ExampleLabel->text().left(13), QStringLiteral("For example: "));
    QVERIFY(
        YoutubeDlg->ExampleLabel->text().startsWith("For example: " + TestSettings().SiteBase + "/watch?v="));

    // The answer has to be arranged before the click, because the click opens the dialog and comes
    // back only once it is closed.
    AnswerPageDialog(TestSettings().SiteBase + "/watch?v=abc", button);
    Click(w.form.get(), "YoutubeButton");
    QVERIFY(!YoutubeDlg->isVisible());
    QCOMPARE(w->RowCount(), added ? 1 : 0);
    QVERIFY(prompts.messages().isEmpty());
}

// The dialog object is used again for each opening, so a text left from the last use has to be
// cleared. The refused text serves as that leftover.
void TestShell::pageDialogEmptiedBeforeShow()
{
    PromptRecorder prompts;
    TestWindow w;
    AddPage(w, QStringLiteral("typed before"));
    QCOMPARE(prompts.messages(), QStringList{"Please input one Youtube WebPage."});

    // Starts with a text that is not empty, so the final check also fails if the timer never got
    // to read the field.
    QString seen = QStringLiteral("not shown");
    // The timer is set before the click and fires inside the event loop of the open dialog. It has
    // to close the dialog too, or the click below would not return. Capturing `seen` by reference
    // works because that click returns before the function ends.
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
        // The block closes the file before the window is made, so no open handle stands in the way
        // of its removal.
        QFile f(temp);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    {
        // The window is destroyed at the end of this block. That is the moment under test, so the
        // file must be gone on the line after it.
        TestWindow w;
        w->FTempVideoPath = temp;
    }
    QVERIFY(!QFile::exists(temp));

    // An empty name or a file already gone causes nothing.
    TestWindow w;
    // This window is destroyed at the end of the function, before `dir`, since locals go in
    // reverse order. The test passes if that removal of a missing file does no harm.
    w->FTempVideoPath = dir.filePath(QStringLiteral("gone.flv"));
}

// Sources in the forms that drops and start arguments bring, with the expected kind and text. A
// skipped source has an empty text.
void TestShell::classifySource_data()
{
    QTest::addColumn<QString>("source"); // <dir>: a folder holding the files below
    QTest::addColumn<TSourceKind>("kind");
    QTest::addColumn<QString>("text");

    const auto File = TSourceKind::File;
    const auto Page = TSourceKind::Page;
    const auto Skipped = TSourceKind::Skipped;
    QTest::newRow("absolute path") << "<dir>/clip.flv" << File << "<dir>/clip.flv";
    // A relative name is resolved against the folder handed to ClassifySource, which the test sets
    // to the temporary folder, not against the current one.
    QTest::newRow("relative path") << "clip.flv" << File << "<dir>/clip.flv";
    QTest::newRow("dot segments") << "<dir>/sub/../clip.flv" << File << "<dir>/clip.flv";
    QTest::newRow("blanks around a path") << " <dir>/clip.flv\n" << File << "<dir>/clip.flv";
    // A file with this exact name exists, so the path has to be tried as given before blanks are
    // trimmed. The row above shows the other side: trimming applies when the untrimmed name is not
    // found.
    QTest::newRow("name ending in a blank") << "<dir>/tail " << File << "<dir>/tail ";
    // `dir` starts with a slash, so the text becomes a URL with three slashes. The "%20" has to be
    // decoded to find the file.
    QTest::newRow("file URL") << "file://<dir>/My%20Clip.flv" << File << "<dir>/My Clip.flv";
    QTest::newRow("file URL, missing") << "file://<dir>/missing.flv" << Skipped << QString();
    QTest::newRow("missing file") << "<dir>/missing.flv" << Skipped << QString();
    QTest::newRow("folder") << "<dir>/sub" << Skipped << QString();
    QTest::newRow("address") << "<site>/watch?v=abc" << Page << "<site>/watch?v=abc";
    QTest::newRow("address with blanks, in capitals")
        << "  HTTP://WWW.VideoSite.TEST/watch?v=x \t" << Page << "HTTP://WWW.VideoSite.TEST/watch?v=x";
    QTest::newRow("watch prefix alone") << "<site>/watch?v=" << Skipped << QString();
    QTest::newRow("other site") << "http://www.elsewhere.test/watch?v=abc" << Skipped << QString();
    QTest::newRow("empty") << QString() << Skipped << QString();
    QTest::newRow("blanks") << " \t " << Skipped << QString();
}

void TestShell::classifySource()
{
    QFETCH(QString, source);
    QFETCH(TSourceKind, kind);
    QFETCH(QString, text);
    QTemporaryDir dir;
    MakeFiles(dir, {"clip.flv", "My Clip.flv", "tail "});
    // The base folder is the temporary one, so the relative row depends on nothing outside the
    // test.
    const TJobSource job =
        ClassifySource(Expand({source}, dir.path()).first(), dir.path(), TestSettings().SiteBase);
    QCOMPARE(job.Kind, kind);
    QCOMPARE(job.Text, Expand({text}, dir.path()).first());
}

// The order of the cases is the rule: links are used when there are some, else the text is split
// into lines, and data with neither gives an empty list.
void TestShell::droppedSources_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sources");

    QTest::newRow("local files") << QList<QUrl>{QUrl("file:///v/a.flv"), QUrl("file:///v/My%20b.flv")}
                                 << QString() << QStringList{"/v/a.flv", "/v/My b.flv"};
    QTest::newRow("link") << QList<QUrl>{QUrl("http://www.videosite.test/watch?v=abc")} << QString()
                          << QStringList{"http://www.videosite.test/watch?v=abc"};
    QTest::newRow("links win over text")
        << QList<QUrl>{QUrl("file:///v/a.flv")} << "/v/a.flv\nmore" << QStringList{"/v/a.flv"};
    // The lines are " first ", an empty one, one of blanks only and "second". Line ends are cut
    // off and blank lines dropped, but " first " keeps its own blanks, because a file name may end
    // in one and ClassifySource does the trimming.
    QTest::newRow("lines of text") << QList<QUrl>{} << " first \r\n\n \t\nsecond"
                                   << QStringList{" first ", "second"};
    QTest::newRow("blank text") << QList<QUrl>{} << " \n " << QStringList{};
    QTest::newRow("neither") << QList<QUrl>{} << QString() << QStringList{};
}

void TestShell::droppedSources()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QStringList, sources);
    QMimeData data;
    // Each format is set only when the row has something for it, since setting even an empty one
    // could make the data report that format.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    // Gives the data some other format, so this row tests content that is there but is neither
    // links nor text.
    if (urls.isEmpty() && text.isEmpty())
        data.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    QCOMPARE(DroppedSources(data), sources);
}

// Several paths from one dialog act like the same paths added one after another, so the last path
// decides the selection, whether its row is new or old.
void TestShell::addSeveralFiles_data()
{
    QTest::addColumn<QStringList>("listed"); // added one by one before
    QTest::addColumn<QStringList>("chosen"); // in one use of the dialog
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("outputDir");

    QTest::newRow("one file") << QStringList{} << QStringList{"/a/1.flv"} << QStringList{"/a/1.flv"} << 0
                              << "/a";
    QTest::newRow("several") << QStringList{} << QStringList{"/a/1.flv", "/a/2.flv", "/a/3.flv"}
                             << QStringList{"/a/1.flv", "/a/2.flv", "/a/3.flv"} << 2 << "/a";
    // The first two paths make rows 0 and 1. The third is the first again, so the selection goes
    // back to 0.
    QTest::newRow("duplicate among them") << QStringList{} << QStringList{"/a/1.flv", "/a/2.flv", "/a/1.flv"}
                                          << QStringList{"/a/1.flv", "/a/2.flv"} << 0 << "/a";
    // "/a/1.flv" becomes row 2, "/b/y.flv" only selects row 1, and "/a/2.flv" becomes row 3, which
    // ends up selected.
    QTest::newRow("path listed before")
        << QStringList{"/b/x.flv", "/b/y.flv"} << QStringList{"/a/1.flv", "/b/y.flv", "/a/2.flv"}
        << QStringList{"/b/x.flv", "/b/y.flv", "/a/1.flv", "/a/2.flv"} << 3 << "/a";
    // A listed path leaves the output folder alone, last or not.
    QTest::newRow("last one listed before")
        << QStringList{"/b/x.flv", "/b/y.flv"} << QStringList{"/a/1.flv", "/b/x.flv"}
        << QStringList{"/b/x.flv", "/b/y.flv", "/a/1.flv"} << 0 << "/a";
    // No path is new, so the folder stays at "/c", set when "/c/y.flv" was listed, while the
    // selection moves to row 1 and then to row 0.
    QTest::newRow("all listed before")
        << QStringList{"/b/x.flv", "/c/y.flv"} << QStringList{"/c/y.flv", "/b/x.flv"}
        << QStringList{"/b/x.flv", "/c/y.flv"} << 0 << "/c";
}

void TestShell::addSeveralFiles()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, sources);
    QFETCH(int, selected);
    QFETCH(QString, outputDir);
    PromptRecorder prompts;
    TestWindow w;
    // With any other file mode the dialog could not return several existing files at once.
    QCOMPARE(w->OpenDialog->fileMode(), QFileDialog::ExistingFiles);
    for (const QString &path : listed)
        AddFile(w, prompts, path);

    prompts.answers.enqueue(chosen);
    QVERIFY(Click(w.form.get(), "AddToolButton"));
    QCOMPARE(Sources(w), sources);
    QCOMPARE(w->SelectedRow(), selected);
    QCOMPARE(w->FOutputDir, outputDir);
    QVERIFY(prompts.messages().isEmpty());

    // The next use starts on the last file chosen.
    QVERIFY(Click(w.form.get(), "AddToolButton"));
    QCOMPARE(prompts.shown.last().kind, QStringLiteral("open"));
    QCOMPARE(prompts.shown.last().text, chosen.last());
}

// Every case starts with one row, "/v/listed.flv", already selected and with "/v" as output
// folder, so a drop that adds nothing has to leave 0 and "/v".
void TestShell::dropOnList_data()
{
    QTest::addColumn<QStringList>("urls"); // <dir>: a folder holding a.flv and b.flv
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("sources"); // rows after the drop, "/v/listed.flv" first
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QStringList>("messages");

    const QString listed = QStringLiteral("/v/listed.flv");
    const QStringList refused{"Please input one Youtube WebPage."};
    QTest::newRow("files") << QStringList{"file://<dir>/a.flv", "file://<dir>/b.flv"} << QString() << false
                           << QStringList{listed, "<dir>/a.flv", "<dir>/b.flv"} << 2 << "<dir>"
                           << QStringList{};
    // The test does not create this file on disk, yet dropping a path that is already listed is
    // quiet: its row is selected and no message comes.
    QTest::newRow("listed file") << QStringList{"file:///v/listed.flv"} << QString() << false
                                 << QStringList{listed} << 0 << "/v" << QStringList{};
    // Adding a page selects its row but leaves the output folder at "/v", as a page has no folder
    // of its own.
    QTest::newRow("address as text") << QStringList{} << "  <site>/watch?v=abc \n"
                                     << false << QStringList{listed, "<site>/watch?v=abc"} << 1 << "/v"
                                     << QStringList{};
    QTest::newRow("address as link") << QStringList{"<site>/watch?v=abc"} << QString() << false
                                     << QStringList{listed, "<site>/watch?v=abc"} << 1 << "/v"
                                     << QStringList{};
    QTest::newRow("addresses, one a line")
        << QStringList{} << "<site>/watch?v=a\r\n<site>/watch?v=b" << false
        << QStringList{listed, "<site>/watch?v=a", "<site>/watch?v=b"} << 2 << "/v" << QStringList{};
    QTest::newRow("refused address") << QStringList{} << "http://www.elsewhere.test/watch?v=abc" << false
                                     << QStringList{listed} << 0 << "/v" << refused;
    // The file is added, and the foreign address and the folder are refused. Two refusals still
    // give one message, and the good source is not held back by them.
    QTest::newRow("refused ones among files, told once")
        << QStringList{"file://<dir>/a.flv", "http://www.elsewhere.test/x", "file://<dir>/sub"} << QString()
        << false << QStringList{listed, "<dir>/a.flv"} << 1 << "<dir>" << refused;
    // Links and text are both usable, so only the busy state can be the reason for the refusal.
    QTest::newRow("busy") << QStringList{"file://<dir>/a.flv"} << "<site>/watch?v=abc" << true
                          << QStringList{listed} << 0 << "/v" << QStringList{};
}

void TestShell::dropOnList()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(bool, busy);
    QFETCH(QStringList, sources);
    QFETCH(int, selected);
    QFETCH(QString, outputDir);
    QFETCH(QStringList, messages);
    QTemporaryDir dir;
    MakeFiles(dir, {"a.flv", "b.flv"});
    PromptRecorder prompts;
    TestWindow w;
    // Without this the viewport would get no drags from the system. The events sent directly by
    // DropOnList would not show that, so it is checked apart.
    QVERIFY(w->ListView->viewport()->acceptDrops());
    AddFile(w, prompts, QStringLiteral("/v/listed.flv"));
    if (busy)
        w->EnterBusyMode();

    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(QUrl::fromStringList(Expand(urls, dir.path())));
    if (!text.isEmpty())
        data.setText(Expand({text}, dir.path()).first());
    Qt::DropAction done = Qt::IgnoreAction, proposed = Qt::IgnoreAction;
    QCOMPARE(DropOnList(w, data, &done, &proposed), !busy);
    // Taken as a copy, so that the dragging program keeps its file, even
    // where a move was proposed.
    QCOMPARE(proposed, Qt::MoveAction);
    // The drop action has a meaning only when the drop was taken, whereas the check above confirms
    // for every row that holding Shift did propose a move.
    if (!busy)
        QCOMPARE(done, Qt::CopyAction);

    // Rows and messages may follow after the drop event has returned, so both are polled. The
    // selection and folder are read once the rows are there.
    QTRY_COMPARE(Sources(w), Expand(sources, dir.path()));
    QTRY_COMPARE(prompts.messages(), messages);
    QCOMPARE(w->SelectedRow(), selected);
    QCOMPARE(w->FOutputDir, Expand({outputDir}, dir.path()).first());
    if (busy) {
        QCOMPARE(w->StatusLine(), QString());
        // Busy mode sets the wait cursor for the whole application, not for this window, so it is
        // taken back before the window goes.
        w->SetCommandsEnabled(true);
    }
}

// Arguments are handled in order, as if added one by one. Those that cannot be used are skipped
// and reported while the rest are still added.
void TestShell::startArguments_data()
{
    QTest::addColumn<QStringList>("arguments"); // <dir>: a folder holding a.flv and b.flv
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("skipped");

    QTest::newRow("files and an address")
        << QStringList{"<dir>/a.flv", "<site>/watch?v=abc", "<dir>/b.flv"}
        << QStringList{"<dir>/a.flv", "<site>/watch?v=abc", "<dir>/b.flv"} << 2 << QStringList{};
    QTest::newRow("missing file among them")
        << QStringList{"<dir>/a.flv", "<dir>/missing.flv", "<dir>/b.flv"}
        << QStringList{"<dir>/a.flv", "<dir>/b.flv"} << 1 << QStringList{"<dir>/missing.flv"};
    QTest::newRow("folder and refused address")
        << QStringList{"<dir>/sub", "<dir>/a.flv", "http://www.elsewhere.test/watch?v=abc"}
        << QStringList{"<dir>/a.flv"} << 0
        << QStringList{"<dir>/sub", "http://www.elsewhere.test/watch?v=abc"};
    // The third argument is a file URL for the first path. Both resolve to the same path, so no
    // row is added and the selection returns to row 0.
    QTest::newRow("same file twice") << QStringList{"<dir>/a.flv", "<dir>/b.flv", "file://<dir>/a.flv"}
                                     << QStringList{"<dir>/a.flv", "<dir>/b.flv"} << 0 << QStringList{};
    QTest::newRow("nothing found") << QStringList{"<dir>/missing.flv"} << QStringList{} << -1
                                   << QStringList{"<dir>/missing.flv"};
}

void TestShell::startArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sources);
    QFETCH(int, selected);
    QFETCH(QStringList, skipped);
    QTemporaryDir dir;
    MakeFiles(dir, {"a.flv", "b.flv"});
    PromptRecorder prompts;
    TestWindow w;
    w->AddStartArguments(Expand(arguments, dir.path()));

    QCOMPARE(Sources(w), Expand(sources, dir.path()));
    QCOMPARE(w->SelectedRow(), selected);
    // The kind is worked out from the text: the files of this test lie in the temporary folder, so
    // a row starting with its path must be a file, kind 0, and any other a page, kind 1.
    for (int row = 0; row < w->RowCount(); ++row)
        QCOMPARE(w->RowKind(row), w->RowSource(row).startsWith(dir.path()) ? 0 : 1);
    // Every table row that adds something adds at least one file from that folder. With nothing
    // added the output folder stays empty.
    QCOMPARE(w->FOutputDir, sources.isEmpty() ? QString() : dir.path());
    if (skipped.isEmpty()) {
        QVERIFY(prompts.shown.isEmpty());
        return;
    }
    // One box, naming every skipped argument on a line of its own.
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.first().caption, QStringLiteral("INFORMATION"));
    QCOMPARE(prompts.shown.first().owner, w.form.get());
    // mid(1) drops the opening line of the message, so its wording is free to change. The rest has
    // to match the skipped arguments in number, order and text.
    QCOMPARE(prompts.shown.first().text.split(u'\n').mid(1), Expand(skipped, dir.path()));
}

// Return and the keypad's Enter are different keys in Qt, so each has its own case.
void TestShell::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("messages");

    // One row "/a/1.flv", converted to a file that cannot be played, selected;
    // the open dialog would answer "/a/2.flv".
    const QStringList one{"/a/1.flv"};
    const QStringList cantPlay{"Can't play \"/nowhere/1.mp3\"."};
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList sources;
        QStringList messages;
    } keys[] = {
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, {"/a/1.flv", "/a/2.flv"}, {}},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, {}, {}},
        {"Return", Qt::Key_Return, Qt::NoModifier, one, cantPlay},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, one, cantPlay},
    };
    for (const auto &k : keys) {
        QTest::newRow(k.name) << k.key << k.modifiers << false << k.sources << k.messages;
        // The same key while busy has to leave the one row in place and give no message, whatever
        // it does otherwise.
        QTest::addRow("%s while busy", k.name) << k.key << k.modifiers << true << one << QStringList{};
    }
}

void TestShell::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, busy);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, messages);
    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, QStringLiteral("/a/1.flv"));
    w->SetRowResult(0, QStringLiteral("/nowhere/1.mp3"));
    // The answer is queued for every key, though only Ctrl+O uses it. If another key opened the
    // dialog by mistake, a second row would show it.
    prompts.answers.enqueue(QStringLiteral("/a/2.flv"));
    w->activateWindow();
    // Shortcuts fire only in the active window, so the key must not be sent before the window has
    // become active.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w->ListView->setFocus();
    if (busy)
        w->EnterBusyMode();

    QTest::keyClick(w->ListView, Qt::Key(key), modifiers);
    // Lets work that the key press put off run before the rows and messages are read.
    QCoreApplication::processEvents();
    QCOMPARE(Sources(w), sources);
    QCOMPARE(prompts.messages(), messages);
    if (busy)
        w->SetCommandsEnabled(true);
}

// The tips follow the order of kButtons. Each is the button's caption with its shortcut in
// brackets, so a changed shortcut has to be changed here as well.
void TestShell::buttonToolTips()
{
    PromptRecorder prompts;
    TestWindow w;
    const QStringList tips{"Add FLV File (Ctrl+O)",     "Delete File/Page (Del)", "Convert to MP3 (Ctrl+R)",
                           "Add Youtube Page (Ctrl+L)", "Play MP3 File (Ctrl+P)", "Stop Play (Ctrl+Shift+P)"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(Child<QToolButton>(w.form.get(), kButtons[i])->toolTip(), tips.at(i));
}

// A tip is wanted only where the column is too narrow for the text, so both columns are tried with
// a text that is cut and one that fits.
void TestShell::cutTextToolTip_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("cut");
    QTest::newRow("caption cut") << 0 << true;
    QTest::newRow("caption whole") << 0 << false;
    QTest::newRow("result cut") << 1 << true;
    QTest::newRow("result whole") << 1 << false;
}

void TestShell::cutTextToolTip()
{
    QFETCH(int, column);
    QFETCH(bool, cut);
    PromptRecorder prompts;
    TestWindow w;
    // Far wider than the designed 320 and 280 pixels, or far narrower.
    const QString name = cut ? QString(120, u'x') : QStringLiteral("x");
    AddFile(w, prompts, "/v/" + name + ".flv");
    w->SetRowResult(0, "/m/" + name + ".mp3");
    // The tip has to give the full text of the hovered column, so the expected value is read from
    // the row and not from the display.
    const QString text = column == 0 ? w->RowSource(0) : w->RowResult(0);

    QToolTip::hideText();
    // hideText may take the tip away with a delay. A tip left from the row before would otherwise
    // count as one shown by this row.
    QTRY_VERIFY(!QToolTip::isVisible());
    QWidget *viewport = w->ListView->viewport();
    // visualRect is in the coordinates of the viewport, as the event's own position has to be; the
    // global position is mapped from it.
    const QPoint at = w->ListView->visualRect(w->ListView->model()->index(0, column)).center();
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    QCOMPARE(QToolTip::isVisible(), cut);
    if (cut)
        QCOMPARE(QToolTip::text(), text);
    QToolTip::hideText();
}

// Only the named part is shortened; the text around it stays whole. The part gets the room left by
// the rest, one unit of that goes to the ellipsis, and its start and end share what remains.
void TestShell::elideInside_data()
{
    // Every character is one unit wide; "~" stands for the ellipsis.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("shown");
    const QString line = QStringLiteral("Converting \"Harbour Lights.flv\" ... 4.01 MB");
    const QStringList name{QStringLiteral("Harbour Lights.flv")};
    // The cast is needed because QtTest checks each value against the type of its column, and
    // size() need not be an int.
    QTest::newRow("fits") << line << name << int(line.size()) << line;
    // The line has 43 characters, 18 of them in the name, so 25 are fixed. Room 42 leaves 17 for
    // the name: the ellipsis and 16 characters, 8 from each end.
    QTest::newRow("one too long") << line << name << int(line.size()) - 1
                                  << "Converting \"Harbour ~ghts.flv\" ... 4.01 MB";
    // Room 35 leaves 10 for the name, so 9 characters are kept: 5 from the start and 4 from the
    // end.
    QTest::newRow("start gets the odd one") << line << name << 35 << "Converting \"Harbo~.flv\" ... 4.01 MB";
    // The fixed text alone needs 25, more than the room of 10. One character is still kept at each
    // end, so the result of 28 is wider than asked for.
    QTest::newRow("no room: one at each end") << line << name << 10 << "Converting \"H~v\" ... 4.01 MB";
    // "clip.flv" does not occur, so the address is cut. 23 characters are fixed and room 36 leaves
    // 13: the ellipsis with 6 on each side.
    QTest::newRow("second part when the first is not there")
        << "Downloading \"http://v/watch?v=abc\": Read 5%" << QStringList{"clip.flv", "http://v/watch?v=abc"}
        << 36 << "Downloading \"http:/~?v=abc\": Read 5%";
    // The order of the parts decides, not their place in the text: "b-long-name" comes first in
    // the list and is cut although it stands last. Room 20 less 15 fixed leaves 5, which gives
    // "b-~me".
    QTest::newRow("first part found wins")
        << "a-long-name in b-long-name" << QStringList{"b-long-name", "a-long-name"} << 20
        << "a-long-name in b-~me";
    QTest::newRow("no part: as it is") << line << QStringList{"other.flv"} << 10 << line;
    QTest::newRow("no parts") << line << QStringList{} << 10 << line;
    // Too short to cut into a start, an ellipsis and an end.
    QTest::newRow("part too short") << "Converting \"ab\" ..." << QStringList{"ab"} << 5
                                    << "Converting \"ab\" ...";
    // Nothing stands before the part. The 9 characters after it leave 9 of the 18, so 4 are kept
    // on each side of the ellipsis.
    QTest::newRow("part at the start") << "Harbour Lights.flv ... 1 kB" << name << 18 << "Harb~.flv ... 1 kB";
}

void TestShell::elideInside()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QFETCH(int, room);
    QFETCH(QString, shown);
    // ElideInside measures through this function, so a width of one for each character makes the
    // results countable and independent of any font.
    const auto width = [](const QString &t) { return int(t.size()); };
    QCOMPARE(ElideInside(text, parts, room, width), QString(shown).replace(u'~', QChar(0x2026)));
}

void TestShell::pageDialogFocus_data()
{
    QTest::addColumn<QString>("before"); // how the previous use ended; empty for none
    QTest::newRow("first use") << QString();
    QTest::newRow("after OK") << "OKBtn";
    QTest::newRow("after Cancel") << "CancelBtn";
}

// The text field has to hold the focus each time the dialog opens. If it stayed on the button last
// clicked, the typed address would not reach the field.
void TestShell::pageDialogFocus()
{
    QFETCH(QString, before);
    PromptRecorder prompts;
    TestWindow w;
    if (!before.isEmpty()) {
        // The previous use ends with a click, which leaves the focus on that button.
        QTimer::singleShot(
            0, [before] { QTest::mouseClick(YoutubeDlg->findChild<QPushButton *>(before), Qt::LeftButton); });
        Click(w.form.get(), "YoutubeButton");
    }
    // OK on the emptied field brings up the message for a missing address. It belongs to the
    // setup, so it is forgotten before the part under test.
    prompts.clear();

    // Keys go to whatever has the focus in the dialog, as a user's typing would.
    const QString address = TestSettings().SiteBase + "/watch?v=typed";
    QTimer::singleShot(0, [address] {
        // Keys sent to the window go to the widget in focus. Sending them to the text field itself
        // would pass even with the focus elsewhere.
        QWindow *window = YoutubeDlg->windowHandle();
        for (const QChar c : address)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    });
    Click(w.form.get(), "YoutubeButton");
    QVERIFY(!YoutubeDlg->isVisible());
    QCOMPARE(Sources(w), QStringList{address});
    QVERIFY(prompts.messages().isEmpty());
}

// Makes the main function, which creates the application object and runs the slots. The class with
// Q_OBJECT is declared in this source file, so the generated code included below is what supplies
// its meta-object; without it the program would not link.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
