/*
 * Checks the MP3 preview by using Play, Stop, double clicks and the row menu in a test window,
 * then measuring what is heard. SDL's disk driver writes the sound to a file, and the tone found
 * there tells which MP3 is playing. The fixtures are made once, while init gives each run a new
 * sound file before its window exists. A test notes the file's size, acts, and judges only the
 * sound written after that point. PromptRecorder gathers the messages meanwhile, so a test can
 * also demand that none came up.
 */
#include "preview/AudioOut.h"
#include "preview/PreviewCommands.h"
#include "support/Checks.h"
#include "support/FakeDecoder.h"
#include "support/Media.h"
#include "support/PromptRecorder.h"
#include "support/RunBatch.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

namespace {

// Milliseconds, so 15 s. It bounds each wait for a sound, and the batch run with the fake decoder.
constexpr int kWait = 15000;

// The two tones are a factor of four apart, 440 against 1760 Hz, so a measured tone can be matched
// to one fixture without doubt.
constexpr double kLowHz = 440;
constexpr double kHighHz = 1760;

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase runs once before the tests, init before each
    // test function and again before each of its data rows. A slot ending in _data supplies the
    // rows for the slot without that ending.
    void initTestCase();
    void init();

    void playsTheSelectedResult_data();
    void playsTheSelectedResult();
    void stopPausesAndPlayStartsOver();
    void playReplacesThePreview_data();
    void playReplacesThePreview();
    void unplayableResult_data();
    void unplayableResult();
    void refusalLeavesThePreviewPlaying_data();
    void refusalLeavesThePreviewPlaying();
    void doubleClick_data();
    void doubleClick();
    void playFromRowMenu();
    void startUp_data();
    void startUp();
    void outputHandles();
    void convertThenPlay();
    void decoderGetsOnlyStandardHandles();

private:
    // Adds a row for `source` as the user would and gives it `result`, as a finished batch does.
    int AddRow(TestWindow &w, PromptRecorder &prompts, const QString &source, const QString &result);
    // Leaves `row` selected and its preview audible at `hz`, the starting state that the replace,
    // refuse and stop tests build on.
    void StartPreview(TestWindow &w, int row, double hz);

    // Holds the fixtures, the sound files and the per-test folders, and deletes them all when the
    // test object goes.
    QTemporaryDir m_dir;
    QString m_low; // 440 Hz, long
    QString m_high; // 1760 Hz, long
    QString m_highFirst; // 1760 Hz for a moment, then 440 Hz
    QString m_silent;
    QString m_notAudio;
    // Reads the sound file of the current run; init moves it to a new path each time.
    DiskOutput m_out;
    // Numbers the sound files. It is raised before use, so the first run writes out1.raw.
    int m_outputs = 0;
};

void TestPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_low = m_dir.filePath(QStringLiteral("low.mp3"));
    m_high = m_dir.filePath(QStringLiteral("high.mp3"));
    m_highFirst = m_dir.filePath(QStringLiteral("high-first.mp3"));
    m_silent = m_dir.filePath(QStringLiteral("silent.mp3"));
    m_notAudio = m_dir.filePath(QStringLiteral("notes.mp3"));
    QVERIFY(MakeMp3({Tone(kLowHz, 8)}, m_low));
    QVERIFY(MakeMp3({Tone(kHighHz, 8)}, m_high));
    // The high part lasts 0.6 s and the low part 6 s. Stopping in the low part lets a restart
    // (1760 Hz) be told from a resume (440 Hz).
    QVERIFY(MakeMp3({Tone(kHighHz, 0.6), Tone(kLowHz, 6)}, m_highFirst));
    // An ffmpeg source description: four seconds of mono silence at 44100 Hz.
    QVERIFY(MakeMp3({QStringLiteral("anullsrc=r=44100:cl=mono:d=4")}, m_silent));
    QFile notes(m_notAudio);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // The name ends in .mp3 but the content is 200 lines of text, so a failure to play it has to
    // come from the content. The file is flushed and closed when `notes` goes out of scope.
    notes.write(QByteArray("These are no MP3 frames, only words.\n").repeated(200));
}

void TestPreview::init()
{
    // Each test's window writes its sound into a file of its own.
    const QString path = m_dir.filePath(QStringLiteral("out%1.raw").arg(++m_outputs));
    // SDL reads both variables when it opens its audio, so they must be set before a test creates
    // its window or calls AudioOut::Init. Setting the driver here on every run also undoes the
    // value startUp may have left.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(path));
    m_out.setPath(path);
}

// An empty `result` leaves the row as one that has not been converted. `source` is a name inside
// m_dir, and the returned index is what SelectRow takes.
int TestPreview::AddRow(TestWindow &w, PromptRecorder &prompts, const QString &source, const QString &result)
{
    AddFile(w, prompts, m_dir.filePath(source));
    // The row just added is the last one, so with three rows its index is 2.
    const int row = w->RowCount() - 1;
    w->SetRowResult(row, result);
    return row;
}

void TestPreview::StartPreview(TestWindow &w, int row, double hz)
{
    w->SelectRow(row);
    // Taken before the click, so that sound from an earlier preview in the same file cannot
    // satisfy the check.
    const qint64 mark = m_out.size();
    QVERIFY(Click(w.form.get(), "PlayToolButton"));
    ExpectSound(m_out, mark, hz, kWait);
}

void TestPreview::playsTheSelectedResult_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("hz"); // 0: silence

    QTest::newRow("tone") << QStringLiteral("low") << QStringLiteral("song.mp3") << kLowHz;
    QTest::newRow("other tone") << QStringLiteral("high") << QStringLiteral("song.mp3") << kHighHz;
    QTest::newRow("silence") << QStringLiteral("silent") << QStringLiteral("song.mp3") << 0.0;
    // The name mixes Latin, Cyrillic and Chinese letters, so it plays only if the path survives
    // the encoding on its way to the audio code.
    QTest::newRow("non-ASCII name") << QStringLiteral("low") << QStringLiteral("Ünïcödé тон 音.mp3")
                                    << kLowHz;
}

void TestPreview::playsTheSelectedResult()
{
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QFETCH(double, hz);

    const QString source = fixture == u"low" ? m_low : fixture == u"high" ? m_high : m_silent;
    // Qt replaces the XXXXXX with letters that make the name unique, and removes the folder at the
    // end of the test.
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("XXXXXX")));
    const QString path = folder.filePath(name);
    QVERIFY(QFile::copy(source, path));

    PromptRecorder prompts;
    TestWindow w;
    // The row under test sits between one without a result and one with the high tone. Playing the
    // first or last row in place of the selected one would give a message or, for the low and
    // silent fixtures, the wrong sound.
    AddRow(w, prompts, QStringLiteral("other.flv"), QString());
    const int row = AddRow(w, prompts, QStringLiteral("song.flv"), path);
    AddRow(w, prompts, QStringLiteral("last.flv"), m_high);
    // Drops whatever was recorded while the rows were added, so the last check speaks for Play
    // alone.
    prompts.clear();

    w->SelectRow(row);
    const qint64 mark = m_out.size();
    QVERIFY(Click(w.form.get(), "PlayToolButton"));
    ExpectSound(m_out, mark, hz, kWait, 2);
    QCOMPARE(prompts.messages(), QStringList());
}

void TestPreview::stopPausesAndPlayStartsOver()
{
    PromptRecorder prompts;
    TestWindow w;
    const int row = AddRow(w, prompts, QStringLiteral("a.flv"), m_highFirst);

    StartPreview(w, row, kHighHz);
    // Into the second part of the file before stopping.
    QTRY_VERIFY_WITH_TIMEOUT(Near(m_out.latestTone(), kLowHz), kWait);

    QVERIFY(Click(w.form.get(), "StopToolButton"));
    // Measured after the click, and the check starts kLag later still, which leaves room for sound
    // already on its way when Stop was pressed.
    const qint64 stopped = m_out.size();
    ExpectSound(m_out, stopped + kLag, 0, kWait);

    // Play again: the start of the file, not where it was paused.
    StartPreview(w, row, kHighHz);
    QCOMPARE(prompts.messages(), QStringList());
}

void TestPreview::playReplacesThePreview_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<double>("hz");
    // The fixture paths can be used here because initTestCase has run before any data function is
    // called.
    QTest::newRow("another tone") << m_high << kHighHz;
    QTest::newRow("silence") << m_silent << 0.0;
}

// Play is pressed with no Stop in between. The silent case shows that the first tone really ends:
// were both streams left running, 440 Hz would still be heard under the silence.
void TestPreview::playReplacesThePreview()
{
    QFETCH(QString, second);
    QFETCH(double, hz);

    PromptRecorder prompts;
    TestWindow w;
    const int first = AddRow(w, prompts, QStringLiteral("a.flv"), m_low);
    const int next = AddRow(w, prompts, QStringLiteral("b.flv"), second);
    StartPreview(w, first, kLowHz);

    w->SelectRow(next);
    const qint64 mark = m_out.size();
    QVERIFY(Click(w.form.get(), "PlayToolButton"));
    ExpectSound(m_out, mark + kLag, hz, kWait);
    QCOMPARE(prompts.messages(), QStringList());
}

void TestPreview::unplayableResult_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("deleted since conversion") << QStringLiteral("deleted");
    QTest::newRow("not audio") << QStringLiteral("notes");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

// A result that cannot be opened gives one error and ends the running preview, unlike the refusals
// in refusalLeavesThePreviewPlaying, which leave it alone.
void TestPreview::unplayableResult()
{
    QFETCH(QString, kind);

    QTemporaryDir folder(m_dir.filePath(QStringLiteral("XXXXXX")));
    // The quotes in the name must turn up unchanged inside the quoted message text checked below.
    QString path = folder.filePath(QStringLiteral("gone \"quoted\".mp3"));
    if (kind == u"deleted") {
        // Copying and then removing leaves the row pointing to a path where nothing exists any
        // more.
        QVERIFY(QFile::copy(m_low, path));
        QVERIFY(QFile::remove(path));
    } else if (kind == u"notes") {
        path = m_notAudio;
    } else {
        path = folder.filePath(QStringLiteral("folder.mp3"));
        // A folder whose name ends in .mp3 exists on disk, so a mere check for existence would let
        // it through.
        QVERIFY(QDir().mkdir(path));
    }

    PromptRecorder prompts;
    TestWindow w;
    const int playing = AddRow(w, prompts, QStringLiteral("a.flv"), m_low);
    const int broken = AddRow(w, prompts, QStringLiteral("b.flv"), path);
    StartPreview(w, playing, kLowHz);
    prompts.clear();

    w->SelectRow(broken);
    const qint64 mark = m_out.size();
    QVERIFY(Click(w.form.get(), "PlayToolButton"));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].kind, QStringLiteral("error"));
    QCOMPARE(prompts.shown[0].caption, QStringLiteral("ERROR"));
    // The message belongs to the main window, unlike the start-up messages, which have no owner.
    QCOMPARE(prompts.shown[0].owner, w.form.get());
    QCOMPARE(prompts.shown[0].text, QStringLiteral("Can't play \"") + path + QStringLiteral("\"."));
    // Streams that open get handles of 45 or more, as outputHandles checks, so a smaller value
    // means that no stream is held after the failure.
    QVERIFY(PlayStream < 45);

    // The old preview stopped before the new one failed.
    ExpectSound(m_out, mark + kLag, 0, kWait);

    // Stop with a failed stream is quiet, and the next Play works again.
    QVERIFY(Click(w.form.get(), "StopToolButton"));
    StartPreview(w, playing, kLowHz);
    // Still the one error from the failed Play: neither Stop nor the second Play added a message.
    QCOMPARE(prompts.messages().size(), 1);
}

void TestPreview::refusalLeavesThePreviewPlaying_data()
{
    QTest::addColumn<bool>("selectRow");
    QTest::addColumn<QString>("message");
    QTest::newRow("no row selected") << false << QStringLiteral("Please select one File or Webpage.");
    QTest::newRow("row not converted") << true << QStringLiteral("Please convert to MP3 files.");
}

// Play checks the selection and the result before it touches the running stream, so a refusal
// shows information and the old tone goes on.
void TestPreview::refusalLeavesThePreviewPlaying()
{
    QFETCH(bool, selectRow);
    QFETCH(QString, message);

    PromptRecorder prompts;
    TestWindow w;
    const int playing = AddRow(w, prompts, QStringLiteral("a.flv"), m_low);
    const int bare = AddRow(w, prompts, QStringLiteral("b.flv"), QString());
    StartPreview(w, playing, kLowHz);
    prompts.clear();

    if (selectRow)
        w->SelectRow(bare);
    else
        w->ListView->clearSelection();
    // Makes sure the setup took effect: with nothing selected SelectedRow gives -1, otherwise the
    // row without a result.
    QCOMPARE(w->SelectedRow(), selectRow ? bare : -1);
    const qint64 mark = m_out.size();
    QVERIFY(Click(w.form.get(), "PlayToolButton"));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].kind, QStringLiteral("information"));
    QCOMPARE(prompts.shown[0].caption, QStringLiteral("INFORMATION"));
    QCOMPARE(prompts.shown[0].owner, w.form.get());
    QCOMPARE(prompts.shown[0].text, message);

    ExpectSound(m_out, mark + kLag, kLowHz, kWait);
}

// Only a converted row in an idle window starts playing. The other cases do nothing and, unlike
// the Play button, say nothing.
void TestPreview::doubleClick_data()
{
    QTest::addColumn<QString>("target"); // "converted", "bare", "none"
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("plays");
    QTest::newRow("converted row") << QStringLiteral("converted") << false << true;
    QTest::newRow("row not converted") << QStringLiteral("bare") << false << false;
    QTest::newRow("converted row while busy") << QStringLiteral("converted") << true << false;
    QTest::newRow("no row selected") << QStringLiteral("none") << false << false;
}

void TestPreview::doubleClick()
{
    QFETCH(QString, target);
    QFETCH(bool, busy);
    QFETCH(bool, plays);

    PromptRecorder prompts;
    TestWindow w;
    // The clicks below go to positions in the list, which needs a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const int playing = AddRow(w, prompts, QStringLiteral("a.flv"), m_high);
    const int converted = AddRow(w, prompts, QStringLiteral("b.flv"), m_low);
    const int bare = AddRow(w, prompts, QStringLiteral("c.flv"), QString());
    StartPreview(w, playing, kHighHz);
    prompts.clear();
    // Disabling the commands stands in for a running batch; they are enabled again at the end of
    // the test.
    if (busy)
        w->SetCommandsEnabled(false);

    const qint64 mark = m_out.size();
    if (target == u"none") {
        // A double click that selects nothing still reaches the handler.
        w->ListView->clearSelection();
        w->ListViewDblClick();
    } else {
        QTreeWidgetItem *item = w->ListView->topLevelItem(target == u"converted" ? converted : bare);
        const QPoint at = w->ListView->visualItemRect(item).center();
        // Proves that the double click arrived. Without it, the cases that expect no change would
        // also pass if the mouse events had missed the row.
        QSignalSpy delivered(w->ListView, &QTreeWidget::itemDoubleClicked);
        // What a mouse sends: a click, then the second press as a double click.
        QWidget *viewport = w->ListView->viewport();
        // The first press selects the row, so the handler finds it selected when the double click
        // follows.
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(w->SelectedRow(), target == u"converted" ? converted : bare);
    }

    // The old preview is at 1760 Hz and the converted row at 440 Hz, so the tone alone tells
    // whether the double click took over. For the busy row `plays` is false, and 1760 Hz has to go
    // on.
    ExpectSound(m_out, mark + kLag, plays ? kLowHz : kHighHz, kWait);
    QCOMPARE(prompts.messages(), QStringList());
    if (busy)
        w->SetCommandsEnabled(true);
}

void TestPreview::playFromRowMenu()
{
    PromptRecorder prompts;
    TestWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const int playing = AddRow(w, prompts, QStringLiteral("a.flv"), m_high);
    const int other = AddRow(w, prompts, QStringLiteral("b.flv"), m_low);
    // Leaves the playing row selected, so the menu is opened on a row that is not the current one.
    StartPreview(w, playing, kHighHz);
    prompts.clear();

    // Play MP3 in the other row's menu plays that row, whichever was selected.
    w->OpenJobMenu(other, w->mapToGlobal(QPoint(10, 10)));
    auto *menu = w->findChild<QMenu *>(QStringLiteral("JobMenu"));
    QVERIFY(menu && menu->isVisible());
    auto *play = menu->findChild<QAction *>(QStringLiteral("PlayAction"));
    QVERIFY(play && play->isEnabled());
    const qint64 mark = m_out.size();
    menu->close();
    // Triggers the action directly after closing the menu, so no mouse position inside the menu is
    // involved.
    play->trigger();
    ExpectSound(m_out, mark + kLag, kLowHz, kWait);
    // The menu also moves the selection to its row, so a following Play or Stop refers to what is
    // heard.
    QCOMPARE(w->SelectedRow(), other);
    QCOMPARE(prompts.messages(), QStringList());
}

// The deltas shift the version the program expects, not the one the library reports. The match
// must be exact: a minor number one higher is refused just like one lower.
void TestPreview::startUp_data()
{
    QTest::addColumn<int>("majorDelta");
    QTest::addColumn<int>("minorDelta");
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<QStringList>("messages");

    const QString version = QStringLiteral("\"bass.dll\" version is error!");
    const QString init = QStringLiteral("\"bass.dll\" can't init.");
    QTest::newRow("expected version") << 0 << 0 << QByteArray("disk") << QStringList();
    QTest::newRow("newer minor") << 0 << 1 << QByteArray("disk") << QStringList{version};
    QTest::newRow("older minor") << 0 << -1 << QByteArray("disk") << QStringList{version};
    QTest::newRow("other major") << 1 << 0 << QByteArray("disk") << QStringList{version};
    QTest::newRow("no audio device") << 0 << 0 << QByteArray("nosuchdriver") << QStringList{init};
    // The two checks are independent: a wrong version does not skip the start of the audio, so
    // both messages appear, the version first.
    QTest::newRow("both") << 0 << 1 << QByteArray("nosuchdriver") << QStringList{version, init};
}

void TestPreview::startUp()
{
    QFETCH(int, majorDelta);
    QFETCH(int, minorDelta);
    QFETCH(QByteArray, driver);
    QFETCH(QStringList, messages);

    // Replaces the driver chosen by init, and has to come before the window is built. SDL finds no
    // driver by the name nosuchdriver, so the audio cannot start.
    qputenv("SDL_AUDIODRIVER", driver);
    TSettings settings = TestSettings();
    settings.AudioMajor += majorDelta;
    settings.AudioMinor += minorDelta;

    PromptRecorder prompts;
    bool windowShown = false;
    // Runs at the moment a message is shown and notes whether any top-level window is visible by
    // then. It must be in place before TestWindow is built, because the start-up messages come
    // during construction.
    prompts.onMessage = [&windowShown](const PromptRecorder::Shown &) {
        for (QWidget *top : QApplication::topLevelWidgets())
            windowShown = windowShown || top->isVisible();
    };
    TestWindow w(settings);
    // Later messages appear over a visible window and must not change windowShown.
    prompts.onMessage = nullptr;

    QCOMPARE(prompts.messages(), messages);
    QVERIFY(!windowShown);
    for (const PromptRecorder::Shown &s : prompts.shown) {
        QCOMPARE(s.kind, QStringLiteral("startup"));
        QCOMPARE(s.caption, QString());
        QCOMPARE(s.owner, nullptr);
    }

    // The program goes on: the window is up, and Play works or says it cannot.
    QVERIFY(w->isVisible());
    prompts.clear();
    // Stop comes first here, before any stream has been opened, and has to stay quiet.
    QVERIFY(Click(w.form.get(), "StopToolButton"));
    QCOMPARE(prompts.messages(), QStringList());
    const int row = AddRow(w, prompts, QStringLiteral("a.flv"), m_low);
    if (driver == "disk") {
        // Also reached after a version message, which is a warning only: the preview still works.
        StartPreview(w, row, kLowHz);
        QCOMPARE(prompts.messages(), QStringList());
    } else {
        const QString failure = QStringLiteral("Can't play \"") + m_low + QStringLiteral("\".");
        QVERIFY(Click(w.form.get(), "PlayToolButton"));
        QVERIFY(Click(w.form.get(), "StopToolButton"));
        QVERIFY(Click(w.form.get(), "PlayToolButton"));
        // Play, Stop, Play gives exactly two messages: each Play reports its own failure and Stop
        // adds none.
        QCOMPARE(prompts.messages(), (QStringList{failure, failure}));
    }
}

// Uses the audio functions directly, without a window, to pin the handle rules the program relies
// on: 0 for a failure, 45 or more for a stream, and no number given out twice.
void TestPreview::outputHandles()
{
    const std::uint32_t version = AudioOut::GetVersion();
    const TSettings built = TSettings::CompiledIn();
    // The major number is in the top byte and the minor in the next one: 0x02030000 would give 2
    // and 3. The shift binds tighter than the &, so the mask applies to the shifted value.
    QCOMPARE(int(version >> 24), built.AudioMajor);
    QCOMPARE(int(version >> 16 & 0xFF), built.AudioMinor);

    QVERIFY(AudioOut::Init(44100));
    QCOMPARE(AudioOut::StreamCreateFile(QFile::encodeName(m_dir.filePath(QStringLiteral("none.mp3")))), 0u);
    // An empty name gives 0, just as a missing file does. In the next case the explicit length 2
    // keeps the NUL and the x; without it the literal would end at once and the plain, valid name
    // would be tested.
    QCOMPARE(AudioOut::StreamCreateFile(QByteArray()), 0u);
    // A name cut short at a NUL must not open the file before it.
    QCOMPARE(AudioOut::StreamCreateFile(QFile::encodeName(m_low) + QByteArray("\0x", 2)), 0u);

    const std::uint32_t a = AudioOut::StreamCreateFile(QFile::encodeName(m_low));
    const std::uint32_t b = AudioOut::StreamCreateFile(QFile::encodeName(m_high));
    QCOMPARE_GE(a, 45u);
    QCOMPARE_GE(b, 45u);
    QVERIFY(a != b);

    // Freeing or pausing nothing, a freed or a failed handle does no harm.
    AudioOut::ChannelPlay(a);
    AudioOut::StreamFree(a);
    AudioOut::StreamFree(a);
    AudioOut::ChannelPause(a);
    AudioOut::ChannelPlay(a);
    AudioOut::StreamFree(0);
    AudioOut::ChannelPause(0);
    AudioOut::ChannelPlay(0);

    // Starting again releases the old streams; their handles are not reused.
    QVERIFY(AudioOut::Init(44100));
    // `b` was never freed by hand, so this frees a handle that the second Init has already
    // released.
    AudioOut::StreamFree(b);
    AudioOut::ChannelPause(b);
    const std::uint32_t c = AudioOut::StreamCreateFile(QFile::encodeName(m_low));
    QCOMPARE_GE(c, 45u);
    // If a number came back, a stale handle kept by a caller could stop or free a stream that is
    // not its own.
    QVERIFY(c != a && c != b);

    const qint64 mark = m_out.size();
    AudioOut::ChannelPlay(c);
    ExpectSound(m_out, mark, kLowHz, kWait);
    // Freeing stops the sound.
    AudioOut::StreamFree(c);
    const qint64 freed = m_out.size();
    ExpectSound(m_out, freed + kLag, 0, kWait, 0.5);
}

void TestPreview::convertThenPlay()
{
    // A video with an MP3 sound track, converted by the real decoder beside the tests.
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("XXXXXX")));
    const QString video = folder.filePath(QStringLiteral("clip.flv"));
    const QString out = folder.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // The clip's sound is the high tone, so hearing 1760 Hz at the end shows that it came through
    // conversion and preview.
    QVERIFY(MakeFlv(video, QStringLiteral("libmp3lame"), 6, kHighHz));

    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, video);
    // The real decoder takes longer than a fake.
    const BatchRun run = RunBatch(w, prompts, out, 60000);
    QVERIFY(run);
    QCOMPARE(run.messages, QStringList{"Success conversion, MP3 files save in output folder."});
    // The result takes the video's base name with the ending .mp3 in the output folder: clip.flv
    // becomes out/clip.mp3.
    QCOMPARE(run.results, QStringList{out + "/clip.mp3"});

    prompts.clear();
    // The row gets its result from the batch here, not from AddRow, so this covers the way from a
    // finished conversion to Play.
    StartPreview(w, 0, kHighHz);
    QVERIFY(Click(w.form.get(), "StopToolButton"));
    const qint64 stopped = m_out.size();
    ExpectSound(m_out, stopped + kLag, 0, kWait);
    QCOMPARE(prompts.messages(), QStringList());
}

// A child process inherits descriptors that are not marked close-on-exec. This test starts a
// decoder while a preview is open and looks for any that leaked; it reads /proc, so it needs
// Linux.
void TestPreview::decoderGetsOnlyStandardHandles()
{
    // The decoder lists the descriptors it was started with.
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("XXXXXX")));
    const QString bin = folder.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    // The fake gets the input path as $2 and the output path as $6. It lists its shell's
    // descriptors, each as number and link target, in a file beside the input, then writes a few
    // bytes as the MP3.
    const QString decoder =
        WriteFakeDecoder(bin, R"sh(find /proc/$$/fd/ -mindepth 1 -fprintf "$2.fds" '%f %l\n'
printf 'mp3' > "$6")sh");

    PromptRecorder prompts;
    TestWindow w(FakeDecoderSettings(bin));
    // A preview holds its file and the sound output open meanwhile.
    const int row = AddRow(w, prompts, QStringLiteral("song.flv"), m_low);
    // Has to come before the batch: without open files and sound output in this process there
    // would be nothing to leak.
    StartPreview(w, row, kLowHz);
    const QString input = folder.filePath(QStringLiteral("clip.flv"));
    AddFile(w, prompts, input);
    QVERIFY(RunBatch(w, prompts, folder.path(), kWait));

    QFile list(input + QStringLiteral(".fds"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // "FD TARGET"; find runs as a child, so the shell's own descriptors are listed.
    const QRegularExpression entry(QStringLiteral("^(\\d+) (.*)$"));
    // Counted so that an empty or unreadable list cannot pass the test without checking anything.
    int entries = 0;
    for (const QString &line : QString::fromLocal8Bit(list.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // The number ends at the first space and the rest is the target, so paths with spaces stay
        // whole.
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        ++entries;
        // For example, "1 /dev/null" passes by its number and "10" with the script's path by its
        // target, but "7" with the path of low.mp3 fails.
        const int fd = m.captured(1).toInt();
        const QString target = m.captured(2);
        // The shell running the fake keeps its own script open; nothing else may be there.
        QVERIFY2(fd <= 2 || target == decoder, qPrintable(line));
    }
    // At least input, output and error output must have been listed.
    QVERIFY(entries >= 3);
}

// Creates the QApplication that the widgets need and runs the slots. The include after it must
// stay, since a Q_OBJECT class defined in a .cpp file gets its moc code that way.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
