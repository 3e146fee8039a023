#include "app/Texts.h"
#include "conversion/BatchEstimate.h"
#include "conversion/DecoderStop.h"
#include "conversion/JobDetails.h"
#include "conversion/JobState.h"
#include "conversion/OutputNaming.h"
#include "conversion/PipeText.h"
#include "conversion/ProgressText.h"
#include "shell/DesktopNotice.h"
#include "shell/JobDetailsDlg.h"
#include "support/Checks.h"
#include "support/FakeDecoder.h"
#include "support/Media.h"
#include "support/PromptRecorder.h"
#include "support/RunBatch.h"
#include "support/TestWindow.h"
#include "support/VideoSite.h"

#include <QAccessible>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Decoder behaviour picked by the input's name: "zero" writes an empty file,
// "none" writes nothing, "cut" succeeds with a note, "sandbox" dies of SIGSYS
// after writing its temporary file, "taken" fails because another program took the
// output name meanwhile (a file, or an empty one for "taken-empty"), which it
// leaves alone as the real one does with -n; anything else a small file.
const QByteArray kByName =
    R"(kCutNote='cut short: audio up to 00:00:30 of 00:01:00; converted what could be read'
case "$2" in
  *taken-empty*) : > "$6"; exit 1 ;;
  *taken*) printf 'theirs' > "$6"; exit 1 ;;
  *zero*) : > "$6" ;;
  *Broken*) printf 'mirvex: cannot read input "%s": Invalid data found when processing input\n' "$2" >&2; exit 1 ;;
  *mute*) printf 'size=       0kB time=00:00:00.00 bitrate=   0.0kbits/s\rmirvex: no audio could be read from the input\n' >&2; exit 1 ;;
  *cut*) printf 'mp3' > "$6"; printf 'mirvex: %s\n' "$kCutNote" >&2 ;;
  *sandbox*) printf 'partial' > "$(dirname "$6")/$MIRVEX_PART_NAME"; kill -SYS $$ ;;
  *none*) ;;
  *) printf 'mp3' > "$6" ;;
esac)";

// Behaves as the real decoder does towards the window: output goes to a
// temporary file that SIGTERM removes, and is renamed onto $6 at the end.
// Its pid goes beside the input. Runs about a second.
// The handler comes before the temporary file, as in the real decoder.
const QByteArray kLikeDecoder = R"(echo $$ > "$2.pid"
trap 'rm -f "$6.part"; [ -n "$s" ] && kill $s; exit 255' TERM
printf 'partial' > "$6.part"
printf 'size=      12kB time=00:00:00.50 bitrate= 196.6kbits/s\r' >&2
sleep 1 & s=$!
wait $s
mv "$6.part" "$6")";

// For jobs side by side: notes its pid and its thread budget beside its
// input, writes its temporary file under the name the window gave it, waits
// (a bounded while) until three decoders have started, prints progress, then
// takes as long as "$2.delay" says before it commits.
const QByteArray kSideBySide = R"sh(bin=$(dirname "$0")
echo $$ > "$2.pid"
echo "$MIRVEX_THREADS" > "$2.threads"
part="$(dirname "$6")/$MIRVEX_PART_NAME"
trap 'rm -f "$part"; [ -n "$s" ] && kill $s; exit 255' TERM
printf 'partial' > "$part"
: > "$bin/$(basename "$2").started"
i=0
while [ "$(ls "$bin" | grep -c '[.]started$')" -lt 3 ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
n=1
while [ $n -le 4 ]; do
  printf 'size=      %dkB time=00:00:00.50 bitrate= 196.6kbits/s
' $n >&2
  sleep 0.1 & s=$!; wait $s; n=$((n+1))
done
sleep "$(cat "$2.delay" 2>/dev/null || echo 0)" & s=$!
wait $s
mv "$part" "$6")sh";

const QString kCutNote =
    QStringLiteral("cut short: audio up to 00:00:30 of 00:01:00; converted what could be read");

// Ignores SIGTERM, as a decoder stuck in a library call would, after writing
// its temporary file under the name the window gave it.
const QByteArray kIgnoresStop = R"(trap '' TERM
printf 'partial' > "$(dirname "$6")/$MIRVEX_PART_NAME"
echo $$ > "$2.pid"
exec sleep 30)";

// True once no process has this pid any more (it was reaped).
bool Gone(pid_t pid)
{
    return QTest::qWaitFor([pid] { return ::kill(pid, 0) == -1 && errno == ESRCH; }, 3000);
}

// Presses Esc in the active main window, as the user would.
bool PressEscape(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 2000))
        return false;
    QTest::keyClick(window, Qt::Key_Escape);
    return true;
}

// A window whose decoder is a fake in bin/, with input and output folders.
struct Bench {
    Bench()
        : bin(dir.path() + "/bin")
        , in(dir.path() + "/in")
        , out(dir.path() + "/out")
    {
        for (const QString &d : {bin, in, out})
            QDir().mkpath(d);
    }
    // Writes the fake decoder into `decoderDir` (bin unless given) and opens
    // a window that runs it.
    void Open(const QByteArray &decoderBody, const QString &decoderDir = {})
    {
        const QString folder = decoderDir.isEmpty() ? bin : decoderDir;
        WriteFakeDecoder(folder, decoderBody);
        TSettings s = FakeDecoderSettings(folder);
        s.MaxOutputNumber = maxOutputNumber;
        s.JobSlots = jobSlots;
        if (!siteBase.isEmpty())
            s.SiteBase = siteBase;
        if (!busAddress.isEmpty())
            s.BusAddress = busAddress;
        window = std::make_unique<TestWindow>(s);
        QObject::connect(window->form.get(), &TConvertForm::StatusLineChanged, window->form.get(),
                         [this](const QString &text) {
                             if (status.isEmpty() || status.last() != text)
                                 status << text;
                         });
    }
    TConvertForm *operator->() const { return window->form.get(); }
    void Add(const QString &path) { AddFile(*window, prompts, path); }
    // Converts into `folder` and waits for the batch to end.
    BatchRun Convert(const QString &folder) { return RunBatch(*window, prompts, folder); }

    PromptRecorder prompts;
    QTemporaryDir dir;
    QString bin, in, out;
    std::unique_ptr<TestWindow> window;
    QStringList status;
    int maxOutputNumber = kMaxOutputNumber;
    // Jobs at once; one after another unless a test asks for more.
    int jobSlots = 1;
    QString siteBase;
    QString busAddress;
    // The result cell's state as the pointer and a screen reader get it.
    QString State(int row) const { return window->form->ListView->topLevelItem(row)->toolTip(1); }
};

// Fails on an input that holds "bad", as the real decoder does on one it
// cannot read; each run's input name goes into bin/runs.
const QByteArray kByContent = R"(basename "$2" >> "$(dirname "$0")/runs"
if grep -q bad "$2"; then printf 'mirvex: cannot read input\n' >&2; exit 1; fi
printf 'mp3' > "$6")";

// The entries of a row's menu by object name, and the short names the
// tables use for them.
const QList<std::pair<const char *, const char *>> kMenuEntries{
    {"PlayAction", "play"},     {"ShowInFolderAction", "folder"}, {"CopyPathAction", "copy"},
    {"RemoveAction", "remove"}, {"RetryAction", "retry"},         {"RetryFailedAction", "retryFailed"},
    {"SkipAction", "skip"},     {"DetailsAction", "details"},
};

// The enabled entries of `menu`, by short name; fails when one is missing or hidden.
QStringList EnabledEntries(QMenu *menu)
{
    QStringList on;
    for (const auto &[name, shortName] : kMenuEntries) {
        auto *action = menu->findChild<QAction *>(QLatin1String(name));
        if (!action || !action->isVisible())
            return {QStringLiteral("missing %1").arg(QLatin1String(name))};
        if (action->isEnabled())
            on << QLatin1String(shortName);
    }
    return on;
}

// The open menu of a row, if any.
QMenu *OpenJobMenu(QWidget *form)
{
    // A closed one lingers until the event loop deletes it.
    for (QMenu *menu : form->findChildren<QMenu *>(QStringLiteral("JobMenu")))
        if (menu->isVisible())
            return menu;
    return nullptr;
}

// Triggers the entry `name` of `form`'s open row menu, as a click on it
// would, and closes the menu.
bool Choose(QWidget *form, const char *name)
{
    QMenu *menu = OpenJobMenu(form);
    QAction *action = menu ? menu->findChild<QAction *>(QLatin1String(name)) : nullptr;
    if (!action || !action->isEnabled())
        return false;
    menu->close();
    action->trigger();
    return true;
}

QByteArray Md5Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

// A private session bus: dbus-daemon started and ended by the test.
struct PrivateBus {
    ~PrivateBus()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(3000))
                daemon.kill();
            daemon.waitForFinished(3000);
        }
    }
    bool start()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--print-address", "--nofork"});
        if (!daemon.waitForStarted(5000))
            return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 5000 && daemon.waitForReadyRead(1000))
            out += daemon.readAllStandardOutput();
        address = QString::fromUtf8(out).trimmed();
        return !address.isEmpty();
    }
    QProcess daemon;
    QString address;
};

} // namespace

// The desktop's side of the bus, as small as the window needs it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList bodies;
    QList<QStringList> actions;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &body,
                const QStringList &acts, const QVariantMap &, int)
    {
        bodies << body;
        actions << acts;
        return uint(bodies.size());
    }
};

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

class LauncherListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> updates;

public slots:
    void Update(const QString &, const QVariantMap &properties) { updates << properties; }
};

// A private session bus with the desktop's services on it.
struct FakeDesktop {
    ~FakeDesktop()
    {
        if (connected)
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    }
    bool start()
    {
        if (!bus.start())
            return false;
        desktop = QDBusConnection::connectToBus(bus.address, QStringLiteral("fake-desktop"));
        connected = desktop.isConnected();
        return connected
               && desktop.registerObject("/org/freedesktop/Notifications", &notifications,
                                         QDBusConnection::ExportAllSlots)
               && desktop.registerService("org.freedesktop.Notifications")
               && desktop.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                         QDBusConnection::ExportAllSlots)
               && desktop.registerService("org.freedesktop.FileManager1")
               && desktop.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                                  &launcher, SLOT(Update(QString, QVariantMap)));
    }
    // The launcher's last word was to hide the progress.
    bool LauncherCleared() const
    {
        return !launcher.updates.isEmpty()
               && !launcher.updates.last().value("progress-visible", true).toBool();
    }
    PrivateBus bus;
    QDBusConnection desktop{QString()};
    bool connected = false;
    FakeNotifications notifications;
    FakeFileManager fileManager;
    LauncherListener launcher;
};

// The user works in another window, away from the batch.
struct ElsewhereWindow : QWidget {
    bool Activate()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this, 3000);
    }
};

class TestConversion : public QObject {
    Q_OBJECT

private slots:
    void outputName_data();
    void outputName();
    void outputNameEdges();
    void formatSize_data();
    void formatSize();
    void readPipeText();
    void decoderOutput();
    void jobStateRules_data();
    void jobStateRules();
    void decoderReason_data();
    void decoderReason();
    void shortReason_data();
    void shortReason();
    void failedRowWithoutPath();
    void rowStatesThroughBatch();
    void percentages_data();
    void percentages();
    void percentInRow_data();
    void percentInRow();
    void timeLeft();
    void batchPanel();
    void errorsOptOut_data();
    void errorsOptOut();
    void desktopNotice();
    void endAnnouncedBeforeBox();
    void stopQuestionHoldsNextJob();
    void busyFromFirstInstant_data();
    void busyFromFirstInstant();
    void stopNeverBlocks();
    void stoppedBySandbox();
    void durationWhileTicksHeld();

    void convertChecksFirst_data();
    void convertChecksFirst();
    void progressSizeText_data();
    void progressSizeText();
    void progressInStatusLine_data();
    void progressInStatusLine();
    void statusTextsInOrder();
    void decoderEndsAtOnce_data();
    void decoderEndsAtOnce();
    void batchOutcomes_data();
    void batchOutcomes();
    void decoderCannotStart_data();
    void decoderCannotStart();
    void noFreeOutputName();
    void unmeasurableOutput();
    void argumentsReachDecoderWhole();
    void reentryHeldOff();
    void destroyEndsRunningDecoder();
    void stopWithEscape_data();
    void stopWithEscape();
    void errorInTickEndsBatch();
    void terminationSignal_data();
    void terminationSignal();
    void endToEndWithRealDecoder_data();
    void endToEndWithRealDecoder();
    void jobsSideBySide();
    void downloadBesideConversions();
    void stopSideBySide_data();
    void stopSideBySide();
    void jobMenuRule_data();
    void jobMenuRule();
    void jobMenuEntries_data();
    void jobMenuEntries();
    void jobMenuOpens_data();
    void jobMenuOpens();
    void decoderMessages_data();
    void decoderMessages();
    void jobStoryText_data();
    void jobStoryText();
    void jobDetails_data();
    void jobDetails();
    void copyPath_data();
    void copyPath();
    void showInFolder();
    void retryFailedRow_data();
    void retryFailedRow();
    void retryFailedJobs();
    void skipRunningJob();
};

void TestConversion::outputName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList{} << "clip.flv"
                          << "clip.mp3";
    QTest::newRow("taken") << QStringList{"clip.mp3"} << "clip.flv"
                           << "clip(1).mp3";
    QTest::newRow("numbered taken") << QStringList{"clip.mp3", "clip(1).mp3"} << "clip.flv"
                                    << "clip(2).mp3";
    QTest::newRow("lowest gap") << QStringList{"clip.mp3", "clip(2).mp3"} << "clip.flv"
                                << "clip(1).mp3";
    QTest::newRow("last ending only") << QStringList{} << "a.b.flv"
                                      << "a.b.mp3";
    QTest::newRow("last ending numbered") << QStringList{"a.b.mp3"} << "a.b.flv"
                                          << "a.b(1).mp3";
    QTest::newRow("no ending") << QStringList{} << "clip"
                               << "clip.mp3";
    QTest::newRow("blanks") << QStringList{} << "  clip.flv "
                            << "clip.mp3";
    QTest::newRow("empty after trim") << QStringList{} << " \t"
                                      << ".mp3";
    QTest::newRow("empty after trim numbered") << QStringList{".mp3"} << ""
                                               << "(1).mp3";
    QTest::newRow("all ending") << QStringList{} << ".flv"
                                << ".mp3";
    QTest::newRow("forbidden characters") << QStringList{} << "a/b:c?d\"e*f<g>h|i\\j\x01k.flv"
                                          << "a_b_c_d_e_f_g_h_i_j_k.mp3";
    QTest::newRow("dots stay") << QStringList{} << "../up.flv"
                               << ".._up.mp3";
    QTest::newRow("own mp3") << QStringList{"song.mp3"} << "song.mp3"
                             << "song(1).mp3";
}

void TestConversion::outputName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &f : existing)
        Touch(dir.filePath(f));
    QCOMPARE(MakeOutputPath(dir.path(), name), dir.path() + "/" + expected);
    // With a trailing separator the folder gets no second one.
    QCOMPARE(MakeOutputPath(dir.path() + "/", name), dir.path() + "/" + expected);
}

void TestConversion::outputNameEdges()
{
    const auto none = [](const QString &) { return false; };
    QCOMPARE(MakeOutputPath(QStringLiteral("/"), QStringLiteral("clip.flv"), none),
             QStringLiteral("/clip.mp3"));

    // A folder does not count as taken; a dangling link does.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("clip.mp3"));
    QCOMPARE(MakeOutputPath(dir.path(), QStringLiteral("clip.flv")), dir.filePath("clip.mp3"));
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("song.mp3")));
    QCOMPARE(MakeOutputPath(dir.path(), QStringLiteral("song.flv")), dir.filePath("song(1).mp3"));

    int asked = 0;
    QString lastAsked;
    const auto all = [&](const QString &p) {
        ++asked;
        lastAsked = p;
        return true;
    };
    QCOMPARE(MakeOutputPath(QStringLiteral("/out"), QStringLiteral("clip.flv"), all), QString());
    QCOMPARE(asked, 100001);
    QCOMPARE(lastAsked, QStringLiteral("/out/clip(100000).mp3"));
}

void TestConversion::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 Bytes";
    QTest::newRow("999") << qint64(999) << "999 Bytes";
    QTest::newRow("1000") << qint64(1000) << "1.00 KB";
    QTest::newRow("999999") << qint64(999999) << "1000.00 KB";
    QTest::newRow("1000000") << qint64(1000000) << "1.00 MB";
    QTest::newRow("-5") << qint64(-5) << "-5 Bytes";
    QTest::newRow("1234kB") << qint64(1234 * 1024) << "1.26 MB";
    QTest::newRow("past 2 GiB") << qint64(3000000000) << "3000.00 MB";
}

void TestConversion::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatSize(bytes), text);

    // The locale's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QString local = text;
    local.replace(u'.', u',');
    QCOMPARE(FormatSize(bytes), local);
    QLocale::setDefault(QLocale::c());
}

void TestConversion::readPipeText()
{
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    const auto feed = [&](const QByteArray &bytes) {
        QCOMPARE(::write(fds[1], bytes.constData(), bytes.size()), ssize_t(bytes.size()));
    };

    QCOMPARE(ReadPipeText(fds[0], 1024), QString());

    // 2,500 bytes: reads 1024, 1024 and 452 and returns all of them.
    feed(QByteArray(1024, 'a') + QByteArray(1024, 'b') + QByteArray(452, 'c'));
    QCOMPARE(ReadPipeText(fds[0], 1024), QString(1024, u'a') + QString(1024, u'b') + QString(452, u'c'));

    // A character cut between two reads stays whole.
    feed(QByteArray(1023, 'x') + "\xc3\xbc!");
    QCOMPARE(ReadPipeText(fds[0], 1024), QString(1023, u'x') + QStringLiteral("ü!"));

    // Exactly one chunk, writer still open: returns without waiting for more.
    feed(QByteArray(1024, 'd'));
    QCOMPARE(ReadPipeText(fds[0], 1024), QString(1024, u'd'));
    QCOMPARE(ReadPipeText(fds[0], 1024), QString());

    // A zero byte ends the text; local 8-bit text is decoded.
    feed(QByteArray("size=\0hidden", 12));
    QCOMPARE(ReadPipeText(fds[0], 1024), QStringLiteral("size="));
    feed("Gr\xc3\xbc\xc3\x9f"
         "e");
    QCOMPARE(ReadPipeText(fds[0], 1024), QStringLiteral("Grüße"));

    ::close(fds[0]);
    ::close(fds[1]);
}

void TestConversion::decoderOutput()
{
    DecoderOutput output;
    // The Duration line comes in two reads, then far more progress than is kept.
    output.Add(QStringLiteral("  Durat"));
    QCOMPARE(output.Duration(), 0.0);
    output.Add(QStringLiteral("ion: 00:01:00.00, start: 0.000000, bitrate: N/A\n"));
    QCOMPARE(output.Duration(), 60.0);
    const QString progress = QStringLiteral("size=      12kB time=00:00:30.00 bitrate= 196.6kbits/s\r");
    for (int i = 0; i < 2000; ++i)
        output.Add(progress);
    output.Add(QStringLiteral("mirvex: cut short: audio up to 00:00:30 of 00:01:00\n"));
    QCOMPARE(output.Duration(), 60.0);
    QVERIFY(output.Text().size() <= DecoderOutput::kKeep);
    QCOMPARE(DecoderReason(output.Text()), QStringLiteral("cut short: audio up to 00:00:30 of 00:01:00"));

    // The next job starts afresh.
    output.Clear();
    QCOMPARE(output.Text(), QString());
    QCOMPARE(output.Duration(), 0.0);
}

void TestConversion::jobStateRules_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("after"); // once the batch has ended
    using P = JobPhase;
    QTest::newRow("no state") << int(P::None) << -1 << "" << int(P::None);
    QTest::newRow("waiting") << int(P::Waiting) << -1 << "waiting" << int(P::NotStarted);
    QTest::newRow("downloading, no length") << int(P::Downloading) << -1 << "downloading" << int(P::Stopped);
    QTest::newRow("downloading") << int(P::Downloading) << 37 << "downloading 37 %" << int(P::Stopped);
    QTest::newRow("converting") << int(P::Converting) << 0 << "converting 0 %" << int(P::Stopped);
    QTest::newRow("failed") << int(P::Failed) << -1 << "failed: why" << int(P::Failed);
    QTest::newRow("stopped") << int(P::Stopped) << -1 << "stopped" << int(P::Stopped);
    QTest::newRow("not started") << int(P::NotStarted) << -1 << "not started" << int(P::NotStarted);
}

void TestConversion::jobStateRules()
{
    QFETCH(int, phase);
    QFETCH(int, percent);
    QFETCH(QString, text);
    QFETCH(int, after);
    const JobState state{JobPhase(phase), percent,
                         phase == int(JobPhase::Failed) ? QStringLiteral("why") : QString()};
    QCOMPARE(Texts::JobStateText(state), text);
    const JobState ended = AfterBatch(state);
    QCOMPARE(int(ended.phase), after);
    // A failure keeps its reason; a job cut off keeps no stale percentage.
    QCOMPARE(ended.reason, state.reason);
    if (ended.phase != state.phase)
        QCOMPARE(ended.percent, -1);
}

void TestConversion::decoderReason_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    QTest::newRow("message after progress") << "size=       1kB time=00:00:01.00 bitrate= "
                                               "8.0kbits/s\rmirvex: no audio could be read from the input\n"
                                            << "no audio could be read from the input";
    QTest::newRow("converter's name") << "mirvex-transcode: input is not media\n"
                                      << "input is not media";
    QTest::newRow("progress only") << "size=       1kB time=00:00:01.00 bitrate= 8.0kbits/s\r"
                                   << "";
    QTest::newRow("duration is no reason") << "  Duration: 00:03:12.34, start: 0.000000\n"
                                           << "";
    QTest::newRow("last message counts") << "mirvex: first\nmirvex: second\n"
                                         << "second";
    QTest::newRow("nothing") << ""
                             << "";
}

void TestConversion::decoderReason()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);
    QCOMPARE(DecoderReason(output), reason);
}

void TestConversion::shortReason_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");
    QTest::newRow("input with spaces")
        << "cannot read input \"/home/a/Broken upload.flv\": Invalid data found when processing input"
        << "cannot read input: Invalid data found when processing input";
    QTest::newRow("output folder") << "cannot use output folder \"/out/mp3\": Permission denied"
                                   << "cannot use output folder: Permission denied";
    QTest::newRow("no path") << "no audio could be read from the input"
                             << "no audio could be read from the input";
    QTest::newRow("quoted name kept") << "its format (\"hls\") is refused"
                                      << "its format (\"hls\") is refused";
}

void TestConversion::shortReason()
{
    QFETCH(QString, reason);
    QTEST(ShortReason(reason), "shown");
}

void TestConversion::failedRowWithoutPath()
{
    // The row names its file; its state says why it failed, and the tool tip
    // keeps the decoder's whole line.
    Bench b;
    b.Open(kByName);
    const QString input = b.in + "/Broken upload.flv";
    b.Add(input);
    QVERIFY(b.Convert(b.out));
    const QTreeWidgetItem *row = b->ListView->topLevelItem(0);
    QCOMPARE(row->data(1, Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("failed: cannot read input: Invalid data found when processing input"));
    QCOMPARE(row->toolTip(1),
             "failed: cannot read input \"" + input + "\": Invalid data found when processing input");
    QCOMPARE(row->text(1), QString());
}

void TestConversion::rowStatesThroughBatch()
{
    Bench b;
    b.Open(kByName);
    for (const char *name : {"ok", "mute", "ok2"})
        b.Add(b.in + "/" + name + ".flv");
    // A row from an earlier batch says nothing until this one starts.
    auto state = [&](int row) { return b->ListView->topLevelItem(row)->toolTip(1); };
    QCOMPARE(state(0), QString());
    QStringList atError;
    b.prompts.onMessage = [&](const PromptRecorder::Shown &shown) {
        if (shown.kind == u"error")
            atError = {state(0), state(1), state(2), b->RowResult(0), b->RowResult(1)};
    };
    QVERIFY(b.Convert(b.out));

    const QString reason = QStringLiteral("failed: no audio could be read from the input");
    // While the failure is reported: the first row has its result, the next one waits.
    QCOMPARE(atError, QStringList({"", reason, "waiting", b.out + "/ok.mp3", ""}));
    QCOMPARE(state(1), reason);
    QTreeWidgetItem *failed = b->ListView->topLevelItem(1);
    QCOMPARE(failed->data(1, Qt::AccessibleDescriptionRole).toString(), reason);
    // The cell's text is the result alone.
    QCOMPARE(failed->text(1), QString());
    QCOMPARE(b->ListView->topLevelItem(2)->text(1), b.out + "/ok2.mp3");
    QCOMPARE(state(2), QString());
    QCOMPARE(b->ListView->topLevelItem(2)->data(1, Qt::AccessibleDescriptionRole).toString(), QString());

    // A new batch sets every row to waiting before the first job starts, in
    // row order: the last one's turn shows all of them.
    QStringList atFolder;
    b.prompts.onMessage = nullptr;
    QObject::connect(b->ListView->model(), &QAbstractItemModel::dataChanged, b->ListView, [&] {
        if (atFolder.isEmpty() && state(2) == u"waiting")
            atFolder = {state(0), state(1), state(2), b->RowResult(2)};
    });
    QVERIFY(b.Convert(b.out));
    QCOMPARE(atFolder, QStringList({"waiting", "waiting", "waiting", ""}));
}

void TestConversion::percentages_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("percent"); // -1: none
    const QString d = QStringLiteral("  Duration: 00:03:20.00, start: 0.000000, bitrate: N/A\n");
    QTest::newRow("half") << d + "size=  12kB time=00:01:40.00 bitrate=1\r" << 50;
    QTest::newRow("last time counts")
        << d + "size= 1kB time=00:00:02.00 b\rsize= 2kB time=00:00:20.00 b\r" << 10;
    QTest::newRow("start") << d + "size=   0kB time=00:00:00.00 bitrate=1\r" << 0;
    QTest::newRow("past the end") << d + "size= 9kB time=00:04:00.00 bitrate=1\r" << 100;
    QTest::newRow("hours") << "  Duration: 02:00:00.00, x\nsize= 9kB time=01:30:00.00 b\r" << 75;
    QTest::newRow("no duration") << "size=  12kB time=00:01:40.00 bitrate=1\r" << -1;
    QTest::newRow("no time") << d << -1;
    QTest::newRow("zero duration") << "  Duration: 00:00:00.00, x\nsize= 9kB time=00:00:01.00 b\r" << -1;
}

void TestConversion::percentages()
{
    QFETCH(QString, output);
    QFETCH(int, percent);
    const double duration = DecoderDuration(output).value_or(0);
    QCOMPARE(ProgressPercent(output, duration).value_or(-1), percent);
}

void TestConversion::percentInRow_data()
{
    QTest::addColumn<QByteArray>("words");
    QTest::addColumn<QString>("state");
    const QByteArray progress = "size=      12kB time=00:00:05.00 bitrate= 196.6kbits/s\r";
    QTest::newRow("duration announced")
        << "  Duration: 00:00:20.00, start: 0.000000, bitrate: N/A\n" + progress << "converting 25 %";
    QTest::newRow("no duration") << progress << "converting";
}

void TestConversion::percentInRow()
{
    QFETCH(QByteArray, words);
    QFETCH(QString, state);
    Bench b;
    b.Open("printf '" + words + "' >&2\nsleep 0.6\nprintf 'mp3' > \"$6\"");
    b.Add(b.in + "/clip.flv");
    QStringList states;
    QObject::connect(b->ListView->model(), &QAbstractItemModel::dataChanged, b->ListView, [&] {
        const QString now = b->ListView->topLevelItem(0)->toolTip(1);
        if (states.isEmpty() || states.last() != now)
            states << now;
    });
    QVERIFY(b.Convert(b.out));
    // Each state arrives whole, in one change.
    QStringList expected{"waiting", "converting"};
    if (state != expected.last())
        expected << state;
    expected << "";
    QCOMPARE(states, expected);
    // The status line keeps its size text.
    QVERIFY(b.status.contains("Converting \"clip.flv\" ... 12.29 KB"));
}

void TestConversion::timeLeft()
{
    BatchEstimate e;
    // A page job (size unknown) weighs as much as the mean of the files.
    e.Start({100, 300, 0, 200}, 1000);
    e.SetProgress(1, 0.5);
    QCOMPARE(e.Fraction(), 250.0 / 800.0);
    // No figure before 2 s, nor before 5 % of the bytes.
    QCOMPARE(e.MsLeft(2999), std::nullopt);
    e.SetProgress(0, 0.3);
    QCOMPARE(e.MsLeft(60000), std::nullopt);
    e.SetProgress(1, 0.5);
    // 250 of 800 bytes in 10 s: 550 bytes at that pace.
    QCOMPARE(e.MsLeft(11000), std::optional<std::int64_t>(22000));
    // The page job's size once its video is in.
    e.SetSize(2, 600);
    e.SetProgress(3, 1.0);
    QCOMPARE(e.Fraction(), 1.0);
    QCOMPARE(e.MsLeft(11000), std::optional<std::int64_t>(0));

    QCOMPARE(Texts::TimeLeft(1), QStringLiteral("about 5 s left"));
    QCOMPARE(Texts::TimeLeft(41000), QStringLiteral("about 45 s left"));
    QCOMPARE(Texts::TimeLeft(60000), QStringLiteral("about 1 min left"));
    QCOMPARE(Texts::TimeLeft(90000), QStringLiteral("about 2 min left"));
}

void TestConversion::batchPanel()
{
    Bench b;
    b.Open(kLikeDecoder);
    for (const char *name : {"a", "b", "c"})
        b.Add(b.in + "/" + name + ".flv");
    QWidget *panel = Child<QWidget>(b.window->form.get(), "BatchPanel");
    auto *count = Child<QLabel>(b.window->form.get(), "BatchCount");
    auto *left = Child<QLabel>(b.window->form.get(), "BatchTimeLeft");
    b->show();
    QVERIFY(QTest::qWaitForWindowExposed(b->window()));
    QVERIFY(!panel->isVisible());
    // What the panel shows as each job starts.
    QStringList seen;
    QObject::connect(b.window->form.get(), &TConvertForm::StatusLineChanged, panel, [&](const QString &text) {
        if (text.startsWith(u"Converting") && text.endsWith(u"..."))
            seen << QStringLiteral("%1|%2|%3").arg(panel->isVisible()).arg(count->text(), left->text());
    });
    QVERIFY(b.Convert(b.out));
    QCOMPARE(seen.size(), 3);
    // Busy from the batch's first instant; no figure in the first 2 s.
    // "N of M" counts the jobs that have ended.
    QCOMPARE(seen.at(0), QStringLiteral("1|0 of 3|"));
    QVERIFY2(seen.at(1).startsWith(u"1|1 of 3|"), qPrintable(seen.at(1)));
    // Two jobs of a second each are done: the third shows a figure.
    QVERIFY2(
        QRegularExpression(QStringLiteral(R"(^1\|2 of 3\|about \d+ s left$)")).match(seen.at(2)).hasMatch(),
        qPrintable(seen.at(2)));
    QVERIFY(!panel->isVisible());
}

void TestConversion::errorsOptOut_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("not ticked") << false;
}

void TestConversion::errorsOptOut()
{
    QFETCH(bool, ticked);
    Bench b;
    b.Open(kByName);
    for (const char *name : {"none", "mute", "ok", "zero"})
        b.Add(b.in + "/" + name + ".flv");
    b.prompts.clear();
    b.prompts.ticks.enqueue(ticked);
    QVERIFY(b.Convert(b.out));
    const QString source = b.in + "/%1.flv";
    const QString check = QStringLiteral("Don't show further errors for this batch");
    QStringList expected{"Can't convert \"" + source.arg("none") + "\"."};
    if (ticked) {
        // Later failures show no box, the batch goes on, and one box lists them at its end.
        QTRY_COMPARE_WITH_TIMEOUT(b.prompts.shown.size(), 3, 2000); // with the folder chooser
        expected << "These jobs could not be converted:\n\n\"" + source.arg("mute")
                        + "\": no audio could be read from the input\n\"" + source.arg("zero")
                        + "\": no MP3 file was made";
    } else {
        expected << "Can't convert \"" + source.arg("mute") + "\"."
                 << "Can't convert \"" + source.arg("zero") + "\".";
    }
    QCOMPARE(b.prompts.messages(), expected);
    // Every box is an error box owned by the window; the failure boxes offer the check box.
    for (qsizetype i = 1; i < b.prompts.shown.size(); ++i) {
        const PromptRecorder::Shown &shown = b.prompts.shown.at(i);
        QCOMPARE(shown.kind, QStringLiteral("error"));
        QCOMPARE(shown.caption, QStringLiteral("ERROR"));
        QCOMPARE(shown.owner, b.window->form.get());
        QCOMPARE(shown.check, shown.text.startsWith(u"Can't convert") ? check : QString());
    }
    QCOMPARE(b->RowResult(2), b.out + "/ok.mp3");
    QCOMPARE(b->ListView->topLevelItem(1)->toolTip(1),
             QStringLiteral("failed: no audio could be read from the input"));
    QCOMPARE(b->ListView->topLevelItem(3)->toolTip(1), QStringLiteral("failed: no MP3 file was made"));

    // The next batch asks again.
    b.prompts.clear();
    QVERIFY(b.Convert(b.out));
    QCOMPARE(b.prompts.messages().size(), 3);
}

void TestConversion::desktopNotice()
{
    FakeDesktop d;
    QVERIFY2(d.start(), "dbus-daemon is needed (scripts/install-deps)");
    QDBusConnection &desktop = d.desktop;
    FakeNotifications &notifications = d.notifications;
    FakeFileManager &fileManager = d.fileManager;
    LauncherListener &launcher = d.launcher;

    Bench b;
    b.busAddress = d.bus.address;
    b.Open(kLikeDecoder);
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/none.flv");

    // The user works in another window: one notification, and the launcher's
    // progress during the batch, cleared at its end.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, 3000));
    QVERIFY(!b->isActiveWindow());

    QVERIFY(b.Convert(b.out));

    QTRY_COMPARE_WITH_TIMEOUT(notifications.bodies, QStringList{"2 files converted"}, 5000);
    QCOMPARE(notifications.actions.first(), QStringList({"show-folder", "Show in folder"}));
    QTRY_VERIFY_WITH_TIMEOUT(!launcher.updates.isEmpty()
                                 && !launcher.updates.last().value("progress-visible", true).toBool(),
                             5000);
    QVERIFY(launcher.updates.size() >= 2);
    QVERIFY(launcher.updates.first().value("progress-visible").toBool());
    QVERIFY(launcher.updates.first().value("progress").toDouble() < 1.0);

    // "Show in folder" asks the file manager for the first MP3.
    QDBusMessage invoked = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                      "org.freedesktop.Notifications", "ActionInvoked");
    invoked << uint(1) << QStringLiteral("show-folder");
    QVERIFY(desktop.send(invoked));
    QTRY_COMPARE_WITH_TIMEOUT(fileManager.shown,
                              QList<QStringList>{{QUrl::fromLocalFile(b.out + "/a.mp3").toString()}}, 5000);

    // A batch the user watches sends none; a failed job counts.
    b->show();
    b->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(b->window(), 3000));
    launcher.updates.clear();
    QVERIFY(b.Convert(b.out));
    QTRY_VERIFY_WITH_TIMEOUT(!launcher.updates.isEmpty()
                                 && !launcher.updates.last().value("progress-visible", true).toBool(),
                             5000);
    QCOMPARE(notifications.bodies.size(), 1);

    // Not watched again, with a job failing: "N of M".
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, 3000));
    WriteFakeDecoder(b.bin, kByName);
    QVERIFY(b.Convert(b.out));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.bodies.size(), 2, 5000);
    QCOMPARE(notifications.bodies.last(), QStringLiteral("1 of 2 files converted"));

    // No notification service on the bus: nothing to tell, and no error either.
    QVERIFY(desktop.unregisterService("org.freedesktop.Notifications"));
    b.prompts.clear();
    QVERIFY(b.Convert(b.out));
    QTest::qWait(300);
    QCOMPARE(b.prompts.messages(), QStringList{"Can't convert \"" + b.in + "/none.flv\"."});
    QCOMPARE(notifications.bodies.size(), 2);
}

void TestConversion::endAnnouncedBeforeBox()
{
    FakeDesktop d;
    QVERIFY2(d.start(), "dbus-daemon is needed (scripts/install-deps)");
    Bench b;
    b.busAddress = d.bus.address;
    b.Open(kByName);
    b.Add(b.in + "/ok.flv");
    b.Add(b.in + "/cut.flv");
    ElsewhereWindow other;
    QVERIFY(other.Activate());

    // The user is away and the success box stays open: the desktop must
    // hear of the end all the same, and the rows must say how it ended.
    QStringList atBox;
    b.prompts.onMessage = [&](const PromptRecorder::Shown &) {
        const bool told =
            QTest::qWaitFor([&] { return !d.notifications.bodies.isEmpty() && d.LauncherCleared(); }, 3000);
        Q_UNUSED(told); // what was told is compared below
        atBox = QStringList{d.notifications.bodies.join(u'|'), d.LauncherCleared() ? "cleared" : "shown",
                            b->IsIdle() ? "idle" : "busy", b.State(0), b.State(1)};
    };
    QVERIFY(b.Convert(b.out));

    const QString noted = QStringLiteral("converted, with a note: ") + kCutNote;
    QCOMPARE(atBox, QStringList({"2 files converted, 1 with a note", "cleared", "idle", "", noted}));
    // The box keeps its first line and names the job with its note.
    QCOMPARE(b.prompts.messages(),
             QStringList{"Success conversion, MP3 files save in output folder.\n\nThese jobs were converted, "
                         "with a note:\n\n\""
                         + b.in + "/cut.flv\": " + kCutNote});
    QCOMPARE(b.prompts.shown.last().kind, QStringLiteral("information"));
    // The row keeps its MP3; its state carries the note for the pointer and a screen reader.
    QCOMPARE(b->RowResult(1), b.out + "/cut.mp3");
    QCOMPARE(b->RowState(1).phase, JobPhase::Noted);
    QCOMPARE(b->ListView->topLevelItem(1)->data(1, Qt::AccessibleDescriptionRole).toString(), noted);

    // The window is the active one when the batch ends: no notification,
    // whatever becomes of the activation once a box opens.
    b->show();
    b->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(b->window(), 3000));
    b.prompts.onMessage = [&](const PromptRecorder::Shown &) { other.activateWindow(); };
    QVERIFY(b.Convert(b.out));
    QTRY_VERIFY_WITH_TIMEOUT(d.LauncherCleared(), 3000);
    QTest::qWait(300);
    QCOMPARE(d.notifications.bodies.size(), 1);
}

void TestConversion::stopQuestionHoldsNextJob()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setPage(
        "<title>YouTube - Song</title>\n\"video_id\": \"abcdefghijk\",\nfullscreenUrl&t=TOKENabcdefgh&\n");
    site.setVideo(QByteArray(4096, 'v'));
    Bench b;
    b.siteBase = site.base();
    b.Open(kLikeDecoder);
    b.Add(b.in + "/a.flv");
    AddPage(*b.window, site.watchUrl());
    b.prompts.answers.enqueue(b.out);
    QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.in + "/a.flv.pid"), 5000);

    // The file job ends while the question is open; the page job after it
    // must wait for the answer.
    QStringList atYes;
    b.prompts.onMessage = [&](const PromptRecorder::Shown &shown) {
        if (shown.kind != u"question")
            return;
        QTRY_COMPARE_WITH_TIMEOUT(b->RowResult(0), b.out + "/a.mp3", 5000);
        QTest::qWait(300);
        atYes = QStringList{QString::number(site.requests().size()), b.State(1)};
    };
    b.prompts.replies.enqueue(true);
    QVERIFY(PressEscape(b->window()));
    QCOMPARE(atYes, QStringList({"0", "waiting"}));
    // Yes stops at once, and the page is never asked for.
    QVERIFY(b->IsIdle());
    QTest::qWait(300);
    QCOMPARE(site.requests().size(), 0);
    QCOMPARE(b.State(1), QStringLiteral("not started"));
    QCOMPARE(Entries(b.out), QStringList{"a.mp3"});
    QCOMPARE(b.prompts.messages().size(), 1);
}

void TestConversion::busyFromFirstInstant_data()
{
    QTest::addColumn<bool>("page");
    QTest::newRow("file job") << false;
    QTest::newRow("page job") << true;
}

void TestConversion::busyFromFirstInstant()
{
    QFETCH(bool, page);
    VideoSite site;
    QVERIFY(site.start());
    site.setPage(
        "<title>YouTube - Song</title>\n\"video_id\": \"abcdefghijk\",\nfullscreenUrl&t=TOKENabcdefgh&\n");
    site.setVideo(QByteArray(4096, 'v'));
    Bench b;
    b.siteBase = site.base();
    b.Open(kByName);
    if (page)
        AddPage(*b.window, site.watchUrl());
    else
        b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    b->show();
    b->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(b->window(), 3000));

    // As the first job's text appears the user presses Delete on its row and
    // Ctrl+R: the window is busy already and takes neither.
    bool pressed = false;
    QObject::connect(b.window->form.get(), &TConvertForm::StatusLineChanged, b.window->form.get(),
                     [&](const QString &text) {
                         if (pressed || text.isEmpty())
                             return;
                         pressed = true;
                         b->SelectRow(0);
                         QTest::keyClick(b->ListView, Qt::Key_Delete);
                         QTest::keyClick(b->window(), Qt::Key_R, Qt::ControlModifier);
                     });
    b.prompts.clear();
    QVERIFY(b.Convert(b.out));
    QVERIFY(pressed);
    QCOMPARE(b->RowCount(), 2);
    // One folder question: Convert was not entered again.
    QCOMPARE(b.prompts.shown.size(), 2);
    QCOMPARE(b.prompts.shown.first().kind, QStringLiteral("folder"));
    QCOMPARE(b.prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
    QCOMPARE(b->RowResult(0), b.out + (page ? "/Song.mp3" : "/a.mp3"));
    QCOMPARE(b->RowResult(1), b.out + "/b.mp3");
}

void TestConversion::stopNeverBlocks()
{
    Bench b;
    b.Open(kIgnoresStop);
    b.Add(b.in + "/a.flv");
    b.prompts.answers.enqueue(b.out);
    QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.in + "/a.flv.pid"), 5000);
    QFile pidFile(b.in + "/a.flv.pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(pid > 0);
    QCOMPARE(
        Entries(b.out).filter(QRegularExpression(QStringLiteral(R"(^\.mirvex-[0-9a-f]{12}\.part$)"))).size(),
        1);

    // Yes returns to a window that is idle at once while the decoder, which
    // ignores SIGTERM, still runs: nobody waited for it.
    b.prompts.replies.enqueue(true);
    QVERIFY(PressEscape(b->window()));
    QVERIFY(b->IsIdle());
    QCOMPARE(::kill(pid, 0), 0);
    QCOMPARE(b.State(0), QStringLiteral("stopped"));
    // After the grace period it is killed, and its temporary file goes.
    QVERIFY(Gone(pid));
    QTRY_COMPARE_WITH_TIMEOUT(Entries(b.out), QStringList(), 3000);
    QVERIFY(!b->Stopper->Busy());
    QCOMPARE(b.prompts.messages().size(), 1);
}

void TestConversion::stoppedBySandbox()
{
    Bench b;
    b.Open(kByName);
    b.Add(b.in + "/sandbox.flv");
    b.Add(b.in + "/ok.flv");
    QVERIFY(b.Convert(b.out));
    QCOMPARE(b.State(0), QStringLiteral("failed: the decoder was stopped by its sandbox (unsafe input)"));
    QCOMPARE(b.prompts.messages(), QStringList{"Can't convert \"" + b.in + "/sandbox.flv\"."});
    // Killed, it could not remove its temporary file; the window did.
    QVERIFY2(Entries(b.out) == QStringList{"ok.mp3"}, qPrintable(Entries(b.out).join(u' ')));
}

void TestConversion::durationWhileTicksHeld()
{
    Bench b;
    // The length, then far more progress than one read takes (but less than
    // the pipe holds), all before the window reads a byte.
    b.Open(R"(printf '  Duration: 00:01:00.00, start: 0.000000, bitrate: N/A\n' >&2
i=0; while [ $i -lt 1000 ]; do printf 'size=      12kB time=00:00:30.00 bitrate= 196.6kbits/s\r'; i=$((i+1)); done >&2
printf 'mp3' > "$6")");
    // Only the ticks after the decoder's end run: the timer would take a minute.
    b->Timer->setInterval(60000);
    b.Add(b.in + "/a.flv");
    QStringList seen;
    QObject::connect(b->ListView->model(), &QAbstractItemModel::dataChanged, b->ListView, [&] {
        if (b->RowCount() > 0 && (seen.isEmpty() || seen.last() != b.State(0)))
            seen << b.State(0);
    });
    QVERIFY(b.Convert(b.out));
    QVERIFY2(seen.contains(QStringLiteral("converting 50 %")), qPrintable(seen.join(u'|')));
    QCOMPARE(b->RowResult(0), b.out + "/a.mp3");
}

void TestConversion::convertChecksFirst_data()
{
    QTest::addColumn<QString>("decoder"); // ok, missing, short, marker
    QTest::addColumn<QString>("folder"); // out, cancel, missing
    QTest::addColumn<QString>("message");

    QTest::newRow("no decoder") << "missing"
                                << "out"
                                << "Deocder files missed, software need re-install.";
    QTest::newRow("short decoder") << "short"
                                   << "out"
                                   << "Deocder files missed, software need re-install.";
    QTest::newRow("one wrong marker") << "marker"
                                      << "out"
                                      << "Deocder files missed, software need re-install.";
    QTest::newRow("chooser cancelled") << "ok"
                                       << "cancel"
                                       << "";
    QTest::newRow("folder missing") << "ok"
                                    << "missing"
                                    << "Directory \"%1\" don't exists.";
}

void TestConversion::convertChecksFirst()
{
    QFETCH(QString, decoder);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    Bench b;
    b.Open(kByName);
    if (decoder == u"missing") {
        QFile::remove(b.bin + "/mirvex.dll");
    } else if (decoder == u"short") {
        QFile f(b.bin + "/mirvex.dll");
        QVERIFY(f.resize(2047));
    } else if (decoder == u"marker") {
        auto markers = kFakeMarkers;
        markers[2] ^= 1;
        WriteFakeDecoder(b.bin, kByName, markers);
    }

    // An empty list does nothing at all.
    QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
    QVERIFY(b.prompts.shown.isEmpty());

    b.Add(b.in + "/clip.flv");
    b->SetRowResult(0, QStringLiteral("/earlier/clip.mp3"));
    b.prompts.clear();
    const QString chosen = folder == u"out"      ? b.out
                           : folder == u"cancel" ? QString()
                                                 : b.dir.path() + "/gone";
    QVERIFY(b.Convert(chosen));

    QCOMPARE(b.prompts.messages(),
             message.isEmpty() ? QStringList()
                               : QStringList{message.contains(u"%1") ? message.arg(chosen) : message});
    if (!message.isEmpty()) {
        QCOMPARE(b.prompts.shown.last().caption, QStringLiteral("ERROR"));
        QCOMPARE(b.prompts.shown.last().owner, b.window->form.get());
    }
    // A bad decoder is reported before the chooser opens.
    const bool chooserShown = b.prompts.shown.first().kind == u"folder";
    QCOMPARE(chooserShown, decoder == u"ok");
    if (chooserShown)
        QCOMPARE(b.prompts.shown.first().text, b.in); // opened on the last file's folder
    QCOMPARE(b->FOutputDir, folder == u"missing" ? chosen : b.in);
    // Nothing started: earlier results stay.
    QCOMPARE(b->RowResult(0), QStringLiteral("/earlier/clip.mp3"));
    QCOMPARE(b->FJobIndex, -1);
}

void TestConversion::progressSizeText_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("shown"); // null: nothing shown

    QTest::newRow("1234kB") << QByteArray("size=    1234kB time=00:00:01.00 bitrate= 1.0kbits/s\r")
                            << "1.26 MB";
    QTest::newRow("976kb") << QByteArray("size=976kb time=") << "999.42 KB";
    QTest::newRow("977kb") << QByteArray("size=977kbtime=") << "1.00 MB";
    QTest::newRow("1kb") << QByteArray("size= 1kb time=") << "1.02 KB";
    QTest::newRow("0kb") << QByteArray("size=0kb time=") << "0kb";
    QTest::newRow("12 kb") << QByteArray("size=12 kb time=") << "12 kb";
    QTest::newRow("no unit") << QByteArray("size=1234 time=") << "1234";
    QTest::newRow("N/A") << QByteArray("size=N/A time=") << "n/a";
    QTest::newRow("time straight after size") << QByteArray("size=time=00:00:01.00") << "";
    QTest::newRow("only the first pair counts")
        << QByteArray("size=  5kB time=1\rsize=  9kB time=2\r") << "5.12 KB";
    QTest::newRow("no size") << QByteArray("time=00:00:01.00 bitrate=1\r") << QString();
    QTest::newRow("time only before size") << QByteArray("time=00:00:01 size=  12kB\r") << QString();
}

void TestConversion::progressSizeText()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, shown);
    QCOMPARE(ProgressSizeText(QString::fromLatin1(output)),
             shown.isNull() ? std::nullopt : std::optional<QString>(shown));
}

void TestConversion::progressInStatusLine_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("shown"); // null: nothing shown
    // The line shows what ProgressSizeText makes of the decoder's words
    // (progressSizeText): a size, an empty text, or nothing.
    QTest::newRow("1234kB") << QByteArray("size=    1234kB time=00:00:01.00 bitrate= 1.0kbits/s\r")
                            << "1.26 MB";
    QTest::newRow("time straight after size") << QByteArray("size=time=00:00:01.00") << "";
    QTest::newRow("no size") << QByteArray("time=00:00:01.00 bitrate=1\r") << QString();
}

void TestConversion::progressInStatusLine()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, shown);
    Bench b;
    b.Open("printf '%s' '" + output + "' >&2\nsleep 0.6\nprintf 'mp3' > \"$6\"");
    b.Add(b.in + "/clip.flv");
    QVERIFY(b.Convert(b.out));

    const QString prefix = QStringLiteral("Converting \"clip.flv\" ... ");
    QStringList progress;
    for (const QString &s : b.status) {
        if (s.startsWith(prefix))
            progress << s.mid(prefix.size());
    }
    QCOMPARE(progress, shown.isNull() ? QStringList() : QStringList{shown});
    QCOMPARE(b.prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
}

void TestConversion::statusTextsInOrder()
{
    Bench b;
    b.Open("printf 'size=      12kB time=00:00:00.50 bitrate= 196.6kbits/s\\r' >&2\n"
           "sleep 0.6\nprintf 'mp3' > \"$6\"");
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    QVERIFY(b.Convert(b.out));
    // Busy mode comes first and empties the line; every job's text then stays.
    QCOMPARE(b.status, QStringList({"", "Converting \"a.flv\" ...", "Converting \"a.flv\" ... 12.29 KB",
                                    "Converting \"b.flv\" ...", "Converting \"b.flv\" ... 12.29 KB", ""}));
    QCOMPARE(b->FJobIndex, -1);
    QCOMPARE(b->FOutputPath, QString());
    QCOMPARE(b->RowResult(0), b.out + "/a.mp3");
    QCOMPARE(b->RowResult(1), b.out + "/b.mp3");
    QVERIFY(!b->Timer->isActive());
    QVERIFY(!QApplication::overrideCursor());
}

void TestConversion::decoderEndsAtOnce_data()
{
    QTest::addColumn<QByteArray>("decoder");
    QTest::addColumn<QString>("progress"); // what its last words show; empty: nothing
    QTest::addColumn<bool>("succeeds");
    const QByteArray words = "printf 'size=      12kB time=00:00:00.50 bitrate= 196.6kbits/s\\r' >&2";
    QTest::newRow("last words still in the pipe") << "printf 'mp3' > \"$6\"\n" + words << " 12.29 KB" << true;
    QTest::newRow("nothing printed") << QByteArray("printf 'mp3' > \"$6\"") << "" << true;
    QTest::newRow("last words, then a failure") << words + "\nexit 1"
                                                << " 12.29 KB" << false;
}

void TestConversion::decoderEndsAtOnce()
{
    QFETCH(QByteArray, decoder);
    QFETCH(QString, progress);
    QFETCH(bool, succeeds);
    Bench b;
    b.Open(decoder);
    // The timer alone would take a minute a job: only the ticks that follow
    // the decoder's end can finish the batch in time.
    b->Timer->setInterval(60000);
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    QStringList lineAtMessage;
    b.prompts.onMessage = [&](const PromptRecorder::Shown &) { lineAtMessage << b->StatusLine(); };
    QVERIFY(b.Convert(b.out));

    // Each job's last words show before it completes, and nothing after them.
    QStringList expected{"", "Converting \"a.flv\" ..."};
    if (!progress.isEmpty())
        expected << "Converting \"a.flv\" ..." + progress;
    expected << "Converting \"b.flv\" ...";
    if (!progress.isEmpty())
        expected << "Converting \"b.flv\" ..." + progress;
    expected << "";
    QCOMPARE(b.status, expected);
    const QString lastLine = "Converting \"b.flv\" ..." + progress;
    if (succeeds) {
        QCOMPARE(b.prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
        // The end box opens once the batch has ended and the line is empty.
        QCOMPARE(lineAtMessage, QStringList{QString()});
    } else {
        QCOMPARE(b.prompts.messages(), QStringList({"Can't convert \"" + b.in + "/a.flv\".",
                                                    "Can't convert \"" + b.in + "/b.flv\"."}));
        QCOMPARE(lineAtMessage, QStringList({"Converting \"a.flv\" ..." + progress, lastLine}));
    }
    QCOMPARE(b->RowResult(0), succeeds ? b.out + "/a.mp3" : QString());
    QCOMPARE(b->RowResult(1), succeeds ? b.out + "/b.mp3" : QString());
    QCOMPARE(b->FJobIndex, -1);
    QCOMPARE(b->FDecoderProcess.hProcess(), pid_t(0));
    QVERIFY(!b->Timer->isActive());
    QVERIFY(!b->FInTimer);
}

void TestConversion::batchOutcomes_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("results"); // output names, empty for a failed job
    QTest::addColumn<QStringList>("messages"); // %in stands for the input folder

    const QString success = QStringLiteral("Success conversion, MP3 files save in output folder.");
    QTest::newRow("one job") << QStringList{"ok"} << QStringList{"ok.mp3"} << QStringList{success};
    QTest::newRow("all jobs succeed")
        << QStringList{"ok", "ok2"} << QStringList{"ok.mp3", "ok2.mp3"} << QStringList{success};
    // A batch with a failed job is no success, however it ends.
    QTest::newRow("empty output deleted, next job runs")
        << QStringList{"zero", "ok"} << QStringList{"", "ok.mp3"}
        << QStringList{"Can't convert \"%in/zero.flv\"."};
    QTest::newRow("last fails after a success") << QStringList{"ok", "none"} << QStringList{"ok.mp3", ""}
                                                << QStringList{"Can't convert \"%in/none.flv\"."};
    QTest::newRow("last succeeds after a failure")
        << QStringList{"none", "zero", "ok"} << QStringList{"", "", "ok.mp3"}
        << QStringList{"Can't convert \"%in/none.flv\".", "Can't convert \"%in/zero.flv\"."};
    // The other program's file is no result and stays, empty or not.
    QTest::newRow("name taken meanwhile") << QStringList{"taken", "ok"} << QStringList{"", "ok.mp3"}
                                          << QStringList{"Can't convert \"%in/taken.flv\"."};
    QTest::newRow("name taken meanwhile by an empty file")
        << QStringList{"taken-empty"} << QStringList{""}
        << QStringList{"Can't convert \"%in/taken-empty.flv\"."};
}

void TestConversion::batchOutcomes()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, results);
    QFETCH(QStringList, messages);
    Bench b;
    b.Open(kByName);
    for (const QString &name : inputs)
        b.Add(b.in + "/" + name + ".flv");
    b->SelectRow(int(inputs.size()) - 1); // a batch starts with the first row whatever is selected
    QVERIFY(b.Convert(b.out));

    for (int row = 0; row < inputs.size(); ++row)
        QCOMPARE(b->RowResult(row), results[row].isEmpty() ? QString() : b.out + "/" + results[row]);
    messages.replaceInStrings(QStringLiteral("%in"), b.in);
    QCOMPARE(b.prompts.messages(), messages);
    for (const auto &shown : b.prompts.shown) {
        if (shown.kind == u"error")
            QCOMPARE(shown.caption, QStringLiteral("ERROR"));
        if (shown.kind == u"information")
            QCOMPARE(shown.caption, QStringLiteral("INFORMATION"));
    }
    QVERIFY(!QFile::exists(b.out + "/zero.mp3"));
    QStringList files;
    for (int row = 0; row < inputs.size(); ++row)
        if (!results[row].isEmpty() || inputs[row].startsWith(u"taken"))
            files << inputs[row] + ".mp3";
    files.sort();
    QCOMPARE(Entries(b.out), files);
    QCOMPARE(b->FJobIndex, -1);
    QVERIFY(b->IsIdle());
}

void TestConversion::decoderCannotStart_data()
{
    QTest::addColumn<bool>("firstJob");
    QTest::newRow("first job") << true;
    QTest::newRow("second job") << false;
}

void TestConversion::decoderCannotStart()
{
    QFETCH(bool, firstJob);
    Bench b;
    // The decoder takes its own execute bit away, so the next start fails.
    b.Open("chmod a-x \"$0\"\nprintf 'mp3' > \"$6\"");
    if (firstJob)
        QFile(b.bin + "/mirvex.dll").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const char *name : {"/a.flv", "/b.flv", "/c.flv"})
        b.Add(b.in + name);
    QVERIFY(b.Convert(b.out));

    QCOMPARE(b.prompts.messages(), QStringList{"Can't convert audio."});
    QCOMPARE(b.prompts.shown.last().caption, QStringLiteral("ERROR"));
    QCOMPARE(b->FJobIndex, firstJob ? 0 : 1);
    QCOMPARE(b->RowResult(0), firstJob ? QString() : b.out + "/a.mp3");
    QCOMPARE(b->RowResult(1), QString());
    QVERIFY(!QFile::exists(b.out + "/c.mp3"));
    QVERIFY(!b->Timer->isActive());
    QCOMPARE(b->StatusLine(), QString());
    QVERIFY(!QApplication::overrideCursor());
}

void TestConversion::noFreeOutputName()
{
    Bench b;
    // The naming rule's own limit is tested above; a small one spares 100,001 files.
    b.maxOutputNumber = 3;
    b.Open(kByName);
    Touch(b.out + "/clip.mp3");
    for (int n = 1; n <= 3; ++n)
        Touch(b.out + QStringLiteral("/clip(%1).mp3").arg(n));
    b.Add(b.in + "/clip.flv");
    b.Add(b.in + "/ok.flv");
    QVERIFY(b.Convert(b.out));
    // The job without a name fails like any other, and the batch goes on.
    QCOMPARE(b.prompts.messages(), QStringList({"Can't convert \"" + b.in + "/clip.flv\"."}));
    QCOMPARE(b->RowResult(0), QString());
    QCOMPARE(b->RowResult(1), b.out + "/ok.mp3");
    QVERIFY(b->IsIdle());
}

void TestConversion::unmeasurableOutput()
{
    Bench b;
    b.Open("case \"$2\" in *sock*) sleep 0.6 ;; *) printf 'mp3' > \"$6\" ;; esac");
    b.Add(b.in + "/sock.flv");
    b.Add(b.in + "/ok.flv");
    b.prompts.answers.enqueue(b.out);
    QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
    QVERIFY(b->Timer->isActive());

    // Something that exists but cannot be opened stands at the output: a socket.
    const QByteArray path = QFile::encodeName(b->FOutputPath);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
    qstrcpy(addr.sun_path, path.constData());
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), kBatchTimeoutMs);
    ::close(sock);
    QCOMPARE(b.prompts.messages(), QStringList({"Can't convert \"" + b.in + "/sock.flv\"."}));
    QCOMPARE(b->RowResult(0), QString());
    QCOMPARE(b->RowResult(1), b.out + "/ok.mp3");
}

void TestConversion::argumentsReachDecoderWhole()
{
    Bench b;
    const QString args = b.dir.filePath("args.txt");
    const QString odd = b.dir.path() + "/bin dir";
    QDir().mkpath(odd);
    const QByteArray body = "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            + QFile::encodeName(args) + "'\nprintf 'mp3' > \"$6\"";
    b.Open(body, odd);
    const QString input = b.in + "/-y \"my\" Grüße.flv";
    b.Add(input);
    QVERIFY(b.Convert(b.out));

    QFile f(args);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(got, QStringList({odd + "/mirvex.dll", "-i", input, "-n", "-acodec", "copy",
                               b.out + "/-y _my_ Grüße.mp3"}));
    QCOMPARE(b->RowResult(0), b.out + "/-y _my_ Grüße.mp3");
}

void TestConversion::reentryHeldOff()
{
    Bench b;
    b.Open(kByName);
    b.Add(b.in + "/none.flv");
    b.Add(b.in + "/ok.flv");
    bool checked = false;
    // The failed job's box opens after the tick that ended the job; while it
    // is open, neither a further tick, nor the step after a job, nor time
    // passing in its loop starts the next job.
    b.prompts.onMessage = [&](const PromptRecorder::Shown &shown) {
        if (!shown.text.contains(u"none.flv"))
            return;
        QVERIFY(!b->FInTimer);
        b->TimerTimer();
        b->AfterJob();
        QTest::qWait(300);
        QCOMPARE(b->FJobIndex, 0);
        QVERIFY(!b->Timer->isActive());
        QCOMPARE(b->FDecoderProcess.hProcess(), pid_t(0));
        QCOMPARE(b->RowState(1).phase, JobPhase::Waiting);
        checked = true;
    };
    QVERIFY(b.Convert(b.out));
    QVERIFY(checked);
    QVERIFY(!b->FInTimer);
    QCOMPARE(b->RowResult(1), b.out + "/ok.mp3");
}

void TestConversion::destroyEndsRunningDecoder()
{
    Bench b;
    b.Open("exec sleep 30");
    b.Add(b.in + "/clip.flv");
    b.prompts.answers.enqueue(b.out);
    QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
    QVERIFY(b->Timer->isActive());
    const pid_t pid = b->FDecoderProcess.hProcess();
    QVERIFY(pid > 0);

    // Closing is refused while it runs; destroying the window ends it and
    // reaps it, so no child outlives the window.
    QVERIFY(!b->close());
    b.window.reset();
    QVERIFY(Gone(pid));
}

void TestConversion::stopWithEscape_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes stops the batch") << true;
    QTest::newRow("No changes nothing") << false;
}

void TestConversion::stopWithEscape()
{
    QFETCH(bool, yes);
    Bench b;
    b.Open(kLikeDecoder);
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    b.prompts.answers.enqueue(b.out);
    QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.in + "/a.flv.pid"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.out + "/a.mp3.part"), 5000);
    const pid_t pid = b->FDecoderProcess.hProcess();
    QCOMPARE(b->ListView->topLevelItem(0)->toolTip(1), QStringLiteral("converting"));
    QCOMPARE(b->ListView->topLevelItem(1)->toolTip(1), QStringLiteral("waiting"));

    b.prompts.replies.enqueue(yes);
    QVERIFY(PressEscape(b->window()));
    QCOMPARE(b.prompts.shown.last().kind, QStringLiteral("question"));
    QCOMPARE(b.prompts.shown.last().owner, b.window->form.get());
    if (!yes) {
        QVERIFY(!b->IsIdle());
        QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), kBatchTimeoutMs);
        QCOMPARE(b->RowResult(0), b.out + "/a.mp3");
        QCOMPARE(b->RowResult(1), b.out + "/b.mp3");
        QCOMPARE(b.prompts.messages().last(),
                 QStringLiteral("Success conversion, MP3 files save in output folder."));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), kBatchTimeoutMs);
    QVERIFY(Gone(pid));
    // No error box, no result, nothing in the folder, and the next job never started.
    QCOMPARE(b.prompts.messages().size(), 1);
    QCOMPARE(b->RowResult(0), QString());
    QCOMPARE(b->RowResult(1), QString());
    QCOMPARE(b->ListView->topLevelItem(0)->toolTip(1), QStringLiteral("stopped"));
    QCOMPARE(b->ListView->topLevelItem(1)->toolTip(1), QStringLiteral("not started"));
    // The stopped decoder removes its file in its own time.
    QTRY_COMPARE_WITH_TIMEOUT(Entries(b.out), QStringList(), 3000);
    QCOMPARE(b->FJobIndex, -1);
    QVERIFY(!b->Timer->isActive());
    QVERIFY(!QApplication::overrideCursor());
    QTest::qWait(300);
    QVERIFY(!QFile::exists(b.in + "/b.flv.pid"));
    // Esc while idle asks nothing.
    QVERIFY(PressEscape(b->window()));
    QCOMPARE(b.prompts.messages().size(), 1);
}

void TestConversion::errorInTickEndsBatch()
{
    Bench b;
    b.Open(kLikeDecoder);
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    // Something nobody expected goes wrong inside a tick: here, while the
    // progress is shown.
    QObject::connect(b.window->form.get(), &TConvertForm::StatusLineChanged, b.window->form.get(),
                     [](const QString &text) {
                         if (text.endsWith(u"KB"))
                             throw std::runtime_error("disk on fire");
                     });
    const BatchRun run = b.Convert(b.out);
    QVERIFY(run);
    QCOMPARE(run.messages, QStringList{"disk on fire"});
    QCOMPARE(b->FJobIndex, -1);
    QVERIFY(!b->Timer->isActive());
    QCOMPARE(b->FDecoderProcess.hProcess(), pid_t(0));
    // The stopped decoder removes its file in its own time.
    QTRY_COMPARE_WITH_TIMEOUT(Entries(b.out), QStringList(), 3000);
    // The window can be closed again.
    QVERIFY(b->close());
}

void TestConversion::terminationSignal_data()
{
    QTest::addColumn<QString>("job"); // empty: idle
    QTest::newRow("idle") << QString();
    QTest::newRow("decoder running") << "file";
    QTest::newRow("download stalled") << "page";
    // Sent as the first job starts, before anything of it can run.
    QTest::newRow("page job's first instant") << "page-start";
}

void TestConversion::terminationSignal()
{
    QFETCH(QString, job);
    Bench b;
    WriteFakeDecoder(b.bin, kLikeDecoder);
    const QString tmp = b.dir.path() + "/tmp";
    QDir().mkpath(tmp);
    VideoSite site;
    QVERIFY(site.start());
    site.setPage(
        "<title>YouTube - Song</title>\n\"video_id\": \"abcdefghijk\",\nfullscreenUrl&t=TOKENabcdefgh&\n");
    site.setVideo(QByteArray(4096, 'v'));
    site.setBody(VideoSite::Body::Stall);

    QProcess target;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    const bool atStart = job.endsWith(u"-start");
    if (atStart)
        env.insert(QStringLiteral("WAVELARK_TEST_TERM_AT_START"), QStringLiteral("1"));
    target.setProcessEnvironment(env);
    QStringList args{b.bin, b.out, site.base()};
    if (job == u"file")
        args << b.in + "/a.flv";
    else if (job.startsWith(u"page"))
        args << site.watchUrl();
    target.start(QCoreApplication::applicationDirPath() + "/wavelark_signaltarget", args);
    QVERIFY(target.waitForStarted(5000));
    QByteArray said;
    if (atStart) {
        // The batch was busy already: it stops without a word, rather than
        // reporting the cut transfer as the page's failure.
        QVERIFY(target.waitForFinished(10000));
        QCOMPARE(target.exitStatus(), QProcess::NormalExit);
        QCOMPARE(target.exitCode(), 0);
        said += target.readAllStandardOutput();
        QVERIFY2(said.endsWith("shown:\n"), said.constData());
        QCOMPARE(Entries(b.out), QStringList());
        QCOMPARE(QDir(tmp).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT((said += target.readAllStandardOutput()).contains("ready"), 10000);
    pid_t decoder = 0;
    if (job == u"file") {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.out + "/a.mp3.part"), 10000);
        QFile pidFile(b.in + "/a.flv.pid");
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        decoder = pid_t(pidFile.readAll().trimmed().toInt());
        QVERIFY(decoder > 0);
    } else if (job == u"page") {
        QTRY_VERIFY_WITH_TIMEOUT(QDir(tmp).entryList(QDir::Files).contains("abcdefghijk.flv"), 10000);
    }

    QCOMPARE(::kill(pid_t(target.processId()), SIGTERM), 0);
    QVERIFY(target.waitForFinished(5000));
    QCOMPARE(target.exitStatus(), QProcess::NormalExit);
    QCOMPARE(target.exitCode(), 0);
    if (decoder > 0)
        QVERIFY(Gone(decoder));
    QCOMPARE(Entries(b.out), QStringList());
    // Files only: Qt makes its runtime folder under TMPDIR.
    QCOMPARE(QDir(tmp).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestConversion::endToEndWithRealDecoder_data()
{
    QTest::addColumn<int>("jobSlots");
    QTest::newRow("one job at a time") << 1;
    // Names in row order, whichever job ends first.
    QTest::newRow("four side by side") << 4;
}

void TestConversion::endToEndWithRealDecoder()
{
    QFETCH(int, jobSlots);
    QTemporaryDir dir;
    const QString one = dir.path() + "/one", two = dir.path() + "/two", out = dir.path() + "/out";
    for (const QString &d : {one, two, out})
        QDir().mkpath(d);
    QVERIFY(MakeFlv(one + "/clip.flv", QStringLiteral("libmp3lame"), 2));
    QVERIFY(MakeFlv(one + "/tune.flv", QStringLiteral("aac"), 2));
    QVERIFY(QFile::copy(one + "/clip.flv", two + "/clip.flv"));
    QByteArray noise(40000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    Touch(one + "/bad.flv", noise);

    PromptRecorder prompts;
    TSettings settings = TestSettings();
    settings.JobSlots = jobSlots;
    TestWindow w(settings);
    for (const QString &path : {one + "/clip.flv", one + "/tune.flv", one + "/bad.flv", two + "/clip.flv"})
        AddFile(w, prompts, path);
    // The real decoder, four files: longer than a fake's batch.
    constexpr int kRealBatchMs = 60000;
    BatchRun run = RunBatch(w, prompts, out, kRealBatchMs);
    QVERIFY(run);

    QCOMPARE(run.messages, QStringList({"Can't convert \"" + one + "/bad.flv\"."}));
    const QStringList first{out + "/clip.mp3", out + "/tune.mp3", QString(), out + "/clip(1).mp3"};
    QCOMPARE(run.results, first);
    for (const QString &mp3 : first)
        QVERIFY(mp3.isEmpty() || QFileInfo(mp3).size() > 0);
    QVERIFY(!QFile::exists(out + "/bad.mp3"));

    QMap<QString, QByteArray> before;
    for (const QString &path : QDir(out).entryList(QDir::Files))
        before[path] = Md5Of(out + "/" + path);
    QCOMPARE(before.size(), 3);

    // Again into the same folder: every output numbered anew, nothing touched.
    run = RunBatch(w, prompts, out, kRealBatchMs);
    QVERIFY(run);
    QCOMPARE(run.messages, QStringList({"Can't convert \"" + one + "/bad.flv\"."}));
    QCOMPARE(run.results,
             QStringList({out + "/clip(2).mp3", out + "/tune(1).mp3", QString(), out + "/clip(3).mp3"}));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(Md5Of(out + "/" + it.key()), it.value());
}

void TestConversion::jobsSideBySide()
{
    Bench b;
    b.jobSlots = 3;
    b.Open(kSideBySide);
    const QStringList names{"a", "b", "c", "d"};
    // The earliest ends first, so the status line moves on down the list.
    const QStringList delays{"0.2", "0.5", "0.8", "1.5"};
    for (int i = 0; i < names.size(); ++i) {
        b.Add(b.in + "/" + names[i] + ".flv");
        Touch(b.in + "/" + names[i] + ".flv.delay", delays[i].toUtf8());
    }
    b.prompts.answers.enqueue(b.out);
    QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
    // Three run at once, each row with its own state; the fourth waits.
    QTRY_COMPARE_WITH_TIMEOUT((QStringList{b.State(0), b.State(1), b.State(2), b.State(3)}),
                              QStringList({"converting", "converting", "converting", "waiting"}), 5000);
    QVERIFY(!b->IsIdle());
    QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), kBatchTimeoutMs);

    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(b->RowResult(i), b.out + "/" + names[i] + ".mp3");
    QCOMPARE(b.prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
    // Three slots: the three running decoders' threads add up to three.
    int threads = 0;
    for (const QString &name : names.mid(0, 3)) {
        QFile f(b.in + "/" + name + ".flv.threads");
        QVERIFY(f.open(QIODevice::ReadOnly));
        threads += f.readAll().trimmed().toInt();
    }
    QCOMPARE(threads, 3);

    // The status line follows one job, the earliest running: never back up the list.
    QStringList followed;
    for (const QString &text : std::as_const(b.status)) {
        if (!text.startsWith(u"Converting \""))
            continue;
        const QString name = text.section(u'"', 1, 1);
        if (followed.isEmpty() || followed.last() != name)
            followed << name;
    }
    QCOMPARE(followed, QStringList({"a.flv", "b.flv", "c.flv", "d.flv"}));
    QCOMPARE(b.status.last(), QString());
}

void TestConversion::downloadBesideConversions()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setPage(
        "<title>YouTube - Song</title>\n\"video_id\": \"abcdefghijk\",\nfullscreenUrl&t=TOKENabcdefgh&\n");
    // A slow download: the row before it is converted meanwhile; the row
    // after it waits, as the page names its MP3 only once it has the title.
    site.setVideo(QByteArray(20000, 'v'));
    site.setPieceDelayMs(40);
    Bench b;
    b.jobSlots = 3;
    b.siteBase = site.base();
    b.Open(kByName);
    b.Add(b.in + "/a.flv");
    AddPage(*b.window, site.watchUrl());
    b.Add(b.in + "/Song.flv");
    QStringList besideDownload;
    QStringList afterWhileDownloading;
    QObject::connect(b->ListView->model(), &QAbstractItemModel::dataChanged, b->ListView, [&] {
        if (b->RowCount() != 3 || !b.State(1).startsWith(u"downloading"))
            return;
        afterWhileDownloading << b.State(2);
        if (!b->RowResult(0).isEmpty() && besideDownload.isEmpty())
            besideDownload << b->RowResult(0);
    });
    QVERIFY(b.Convert(b.out));
    QCOMPARE(besideDownload, QStringList{b.out + "/a.mp3"});
    afterWhileDownloading.removeDuplicates();
    QCOMPARE(afterWhileDownloading, QStringList{"waiting"});
    // The names of one job after another: the page's row comes first.
    QCOMPARE(b->RowResult(1), b.out + "/Song.mp3");
    QCOMPARE(b->RowResult(2), b.out + "/Song(1).mp3");
    QCOMPARE(b.prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
}

void TestConversion::stopSideBySide_data()
{
    QTest::addColumn<bool>("signal");
    QTest::newRow("Esc, Yes") << false;
    QTest::newRow("SIGTERM") << true;
}

void TestConversion::stopSideBySide()
{
    QFETCH(bool, signal);
    Bench b;
    b.jobSlots = 3;
    WriteFakeDecoder(b.bin, kSideBySide);
    QStringList inputs;
    for (const char *name : {"a", "b", "c", "d"}) {
        inputs << b.in + "/" + name + ".flv";
        Touch(inputs.last() + ".delay", "30");
    }
    const auto runningDecoders = [&] {
        QList<pid_t> pids;
        for (const QString &input : inputs.mid(0, 3)) {
            QFile f(input + ".pid");
            if (f.open(QIODevice::ReadOnly))
                pids << pid_t(f.readAll().trimmed().toInt());
        }
        return pids;
    };
    const auto partsWritten = [&] { return Entries(b.out).size() == 3; };
    if (signal) {
        QProcess target;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAVELARK_TEST_SLOTS"), QStringLiteral("3"));
        target.setProcessEnvironment(env);
        target.start(QCoreApplication::applicationDirPath() + "/wavelark_signaltarget",
                     QStringList{b.bin, b.out, QStringLiteral("http://127.0.0.1:9")} + inputs);
        QVERIFY(target.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(partsWritten(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(runningDecoders().size(), 3, 5000);
        QCOMPARE(::kill(pid_t(target.processId()), SIGTERM), 0);
        QVERIFY(target.waitForFinished(5000));
        QCOMPARE(target.exitStatus(), QProcess::NormalExit);
        QCOMPARE(target.exitCode(), 0);
    } else {
        b.Open(kSideBySide);
        for (const QString &input : inputs)
            b.Add(input);
        b.prompts.answers.enqueue(b.out);
        QVERIFY(Click(b.window->form.get(), "ConvertToolButton"));
        QTRY_VERIFY_WITH_TIMEOUT(partsWritten(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(runningDecoders().size(), 3, 5000);
        b.prompts.replies.enqueue(true);
        QVERIFY(PressEscape(b->window()));
        // Every job stops at once, not one after another.
        QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), 2000);
        QCOMPARE((QStringList{b.State(0), b.State(1), b.State(2), b.State(3)}),
                 QStringList({"stopped", "stopped", "stopped", "not started"}));
        QCOMPARE(b.prompts.messages().size(), 1);
        QVERIFY(!QFile::exists(inputs.at(3) + ".pid"));
    }
    for (pid_t pid : runningDecoders())
        QVERIFY(Gone(pid));
    // Nothing of any job stays.
    QTRY_COMPARE_WITH_TIMEOUT(Entries(b.out), QStringList(), 3000);
}

void TestConversion::jobMenuRule_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("hasMp3");
    QTest::addColumn<bool>("idle");
    // Some row of the list, this one or another, is Retryable.
    QTest::addColumn<bool>("anyRetryable");
    QTest::addColumn<QStringList>("enabled");
    const QStringList none;
    const QStringList retryable{"copy", "remove", "retry", "retryFailed"};
    const QStringList converted{"play", "folder", "copy", "remove"};
    auto row = [](const char *name, JobPhase phase, bool mp3, bool idle, bool any, const QStringList &on) {
        QTest::newRow(name) << int(phase) << mp3 << idle << any << on;
    };
    row("new row, idle", JobPhase::None, false, true, false, {"copy", "remove"});
    row("converted, idle", JobPhase::None, true, true, false, converted);
    row("converted, idle, another failed", JobPhase::None, true, true, true,
        converted + QStringList{"retryFailed"});
    row("converted with a note, idle", JobPhase::Noted, true, true, false, converted);
    row("failed, idle", JobPhase::Failed, false, true, true, retryable);
    row("stopped, idle", JobPhase::Stopped, false, true, true, retryable);
    row("skipped, idle", JobPhase::Skipped, false, true, true, retryable);
    row("not started, idle", JobPhase::NotStarted, false, true, true, retryable);
    // A failed row whose MP3 is there from an earlier batch is not retried.
    row("failed with an earlier MP3, idle", JobPhase::Failed, true, true, false, converted);
    row("waiting, busy", JobPhase::Waiting, false, false, true, none);
    row("downloading, busy", JobPhase::Downloading, false, false, false, {"skip"});
    row("converting, busy", JobPhase::Converting, false, false, true, {"skip"});
    row("converted, busy", JobPhase::None, true, false, true, {"folder", "copy"});
    row("converted with a note, busy", JobPhase::Noted, true, false, false, {"folder", "copy"});
    row("failed, busy", JobPhase::Failed, false, false, true, none);
    row("skipped, busy", JobPhase::Skipped, false, false, false, none);
}

void TestConversion::jobMenuRule()
{
    QFETCH(int, phase);
    QFETCH(bool, hasMp3);
    QFETCH(bool, idle);
    QFETCH(bool, anyRetryable);
    QFETCH(QStringList, enabled);
    // A job's story can be read in every state, busy or idle.
    enabled << "details";
    const JobState state(JobPhase(phase), phase == int(JobPhase::Converting) ? 40 : -1);
    const JobMenuEntries e = JobMenuFor(state, hasMp3, idle, anyRetryable);
    const std::pair<bool, const char *> entries[]{
        {e.play, "play"},   {e.showInFolder, "folder"},     {e.copyPath, "copy"}, {e.remove, "remove"},
        {e.retry, "retry"}, {e.retryFailed, "retryFailed"}, {e.skip, "skip"},     {e.details, "details"},
    };
    QStringList on;
    for (const auto &[isOn, shortName] : entries)
        if (isOn)
            on << QLatin1String(shortName);
    QCOMPARE(on, enabled);
}

void TestConversion::jobMenuEntries_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("hasMp3");
    QTest::addColumn<bool>("idle");
    // Another row of the list failed.
    QTest::addColumn<bool>("otherFailed");
    QTest::addColumn<QStringList>("enabled");
    // The menu follows JobMenuFor (jobMenuRule); these rows show that the
    // window hands it the row's state, its MP3, whether it is idle, and
    // whether any row of the list, this one included, is retryable.
    auto row = [](const char *name, JobPhase phase, bool mp3, bool idle, bool other, const QStringList &on) {
        QTest::newRow(name) << int(phase) << mp3 << idle << other << on;
    };
    row("converted, idle, another failed", JobPhase::None, true, true, true,
        {"play", "folder", "copy", "remove", "retryFailed"});
    row("failed, idle", JobPhase::Failed, false, true, false, {"copy", "remove", "retry", "retryFailed"});
    row("converting, busy, another failed", JobPhase::Converting, false, false, true, {"skip"});
}

void TestConversion::jobMenuEntries()
{
    QFETCH(int, phase);
    QFETCH(bool, hasMp3);
    QFETCH(bool, idle);
    QFETCH(bool, otherFailed);
    QFETCH(QStringList, enabled);
    enabled << "details";
    Bench b;
    b.Open(kByName);
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    b->SetRowState(0, {JobPhase(phase), phase == int(JobPhase::Converting) ? 40 : -1});
    if (hasMp3)
        b->SetRowResult(0, b.out + "/a.mp3");
    if (otherFailed)
        b->SetRowState(1, {JobPhase::Failed, -1, "broken"});
    if (!idle)
        b->EnterBusyMode();
    std::unique_ptr<QMenu> menu(b->MakeJobMenu(0));
    QCOMPARE(EnabledEntries(menu.get()), enabled);
    if (!idle)
        b->SetCommandsEnabled(true);
}

void TestConversion::jobMenuOpens_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("right click on a row not selected") << "click";
    QTest::newRow("Menu key") << "menu";
    QTest::newRow("Shift+F10") << "shift-f10";
}

void TestConversion::jobMenuOpens()
{
    QFETCH(QString, how);
    Bench b;
    b.Open(kByName);
    for (const char *name : {"a", "b", "c"})
        b.Add(b.in + "/" + name + ".flv");
    TConvertForm *form = b.window->form.get();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form, 3000));
    QTreeWidget *list = form->ListView;
    list->setFocus();
    if (how == u"click") {
        b->SelectRow(0);
        const QPoint at = list->visualItemRect(list->topLevelItem(1)).center();
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, list->viewport()->mapTo(form, at));
    } else {
        b->SelectRow(1);
        if (how == u"menu")
            QTest::keyClick(list, Qt::Key_Menu);
        else
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    }
    QTRY_VERIFY_WITH_TIMEOUT(OpenJobMenu(form), 3000);
    QMenu *menu = OpenJobMenu(form);
    QCOMPARE(b->SelectedRow(), 1);

    // Every entry has an access key and reaches screen readers by its name.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(access);
    QStringList names;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        QVERIFY2(action->text().contains(u'&'), qPrintable(action->text()));
        names << QString(action->text()).remove(u'&');
    }
    QStringList read;
    for (int i = 0; i < access->childCount(); ++i)
        if (access->child(i)->role() != QAccessible::Separator)
            read << access->child(i)->text(QAccessible::Name);
    QCOMPARE(read, names);
    QCOMPARE(names, QStringList({"Play MP3", "Show in folder", "Copy path", "Remove from list", "Retry",
                                 "Retry failed jobs", "Skip this job", "Details"}));

    // The entries act on the row the menu is for.
    QGuiApplication::clipboard()->clear();
    QVERIFY(Choose(form, "CopyPathAction"));
    QCOMPARE(QGuiApplication::clipboard()->text(), b.in + "/b.flv");
    QTRY_VERIFY_WITH_TIMEOUT(!OpenJobMenu(form), 3000);
    // Remove from list, as Delete.
    form->OpenJobMenu(1, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "RemoveAction"));
    QCOMPARE(b->RowCount(), 2);
    QCOMPARE(b->RowSource(1), b.in + "/c.flv");
}

void TestConversion::decoderMessages_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("messages");
    const QString progress = "size=      12kB time=00:00:00.50 bitrate= 196.6kbits/s\r";
    QTest::newRow("nothing") << QString() << QString();
    QTest::newRow("progress only") << progress + progress << QString();
    QTest::newRow("a failure after progress") << progress + "mirvex: no audio could be read from the input\n"
                                              << "mirvex: no audio could be read from the input";
    QTest::newRow("duration, progress, a note")
        << "  Duration: 00:01:00.00, start: 0.000000, bitrate: N/A\n" + progress + "mirvex: is damaged\n"
        << "Duration: 00:01:00.00, start: 0.000000, bitrate: N/A\nmirvex: is damaged";
    QTest::newRow("several lines, blank ones left out") << "first\n\n\r\nsecond\r\n"
                                                        << "first\nsecond";
    QTest::newRow("last line without its end") << progress + "mirvex: cut"
                                               << "mirvex: cut";
}

void TestConversion::decoderMessages()
{
    QFETCH(QString, output);
    QFETCH(QString, messages);
    QCOMPARE(DecoderMessages(output), messages);
}

void TestConversion::jobStoryText_data()
{
    QTest::addColumn<QString>("mp3");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("text"); // after the source's line
    const QString none = "\nThe decoder's messages:\nnone";
    QTest::newRow("new row") << QString() << int(JobPhase::None) << QString() << QString()
                             << "Outcome: not converted yet\n" + none;
    QTest::newRow("waiting") << QString() << int(JobPhase::Waiting) << QString() << QString()
                             << "Outcome: waiting\n" + none;
    QTest::newRow("converted") << "/m/a.mp3" << int(JobPhase::None) << QString() << QString()
                               << "MP3 file: /m/a.mp3\nOutcome: converted\n" + none;
    QTest::newRow("converted with a note")
        << "/m/a.mp3" << int(JobPhase::Noted) << "is damaged"
        << "mirvex: is damaged"
        << "MP3 file: /m/a.mp3\nOutcome: converted, with a note: is damaged\n\n"
           "The decoder's messages:\nmirvex: is damaged";
    QTest::newRow("failed, the whole reason")
        << QString() << int(JobPhase::Failed) << "cannot read input \"/v/a.flv\": bad"
        << "one\nmirvex: two"
        << "Outcome: failed: cannot read input \"/v/a.flv\": bad\n\nThe decoder's messages:\none\nmirvex: "
           "two";
    QTest::newRow("stopped") << QString() << int(JobPhase::Stopped) << QString() << QString()
                             << "Outcome: stopped\n" + none;
}

void TestConversion::jobStoryText()
{
    QFETCH(QString, mp3);
    QFETCH(int, phase);
    QFETCH(QString, reason);
    QFETCH(QString, messages);
    QFETCH(QString, text);
    QCOMPARE(JobStoryText({"/v/a.flv", mp3, {JobPhase(phase), -1, reason}, messages}),
             "Source: /v/a.flv\n" + text);
}

void TestConversion::jobDetails_data()
{
    QTest::addColumn<QString>("name"); // the input's, which picks what the fake decoder does
    QTest::addColumn<bool>("converted");
    QTest::addColumn<QString>("outcome"); // %1: the input's path
    QTest::addColumn<QString>("messages"); // %1: the input's path
    QTest::newRow("converted") << "clip" << true << "converted"
                               << "none";
    QTest::newRow("converted with a note")
        << "cut" << true << "converted, with a note: " + kCutNote << "mirvex: " + kCutNote;
    QTest::newRow("failed") << "Broken" << false
                            << "failed: cannot read input \"%1\": Invalid data found when processing input"
                            << "mirvex: cannot read input \"%1\": Invalid data found when processing input";
    QTest::newRow("failed after progress")
        << "mute" << false << "failed: no audio could be read from the input"
        << "mirvex: no audio could be read from the input";
    QTest::newRow("failed without a word")
        << "none" << false << "failed: " + QString(Texts::ReasonNoOutput) << "none";
}

void TestConversion::jobDetails()
{
    QFETCH(QString, name);
    QFETCH(bool, converted);
    QFETCH(QString, outcome);
    QFETCH(QString, messages);
    Bench b;
    b.Open(kByName);
    // A job before it, whose words must not reach this one.
    b.Add(b.in + "/first cut.flv");
    const QString input = b.in + "/" + name + ".flv";
    b.Add(input);
    QVERIFY(b.Convert(b.out));
    TConvertForm *form = b.window->form.get();
    QCOMPARE(b->RowResult(1).isEmpty(), !converted);

    form->OpenJobMenu(1, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "DetailsAction"));
    TJobDetailsDlg *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = form->findChild<TJobDetailsDlg *>("JobDetailsDlg")) && dialog->isVisible(), 3000);
    QCOMPARE(dialog->isModal(), false);
    QString expected = "Source: " + input + "\n";
    if (converted)
        expected += "MP3 file: " + b.out + "/" + name + ".mp3\n";
    expected += "Outcome: " + outcome.arg(input) + "\n\nThe decoder's messages:\n" + messages.arg(input);
    QCOMPARE(dialog->DetailsText->toPlainText(), expected);
    QVERIFY(dialog->DetailsText->isReadOnly());
    QVERIFY(dialog->DetailsText->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(dialog->DetailsText->textInteractionFlags() & Qt::TextSelectableByMouse);

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QTest::mouseClick(dialog->CopyButton, Qt::LeftButton);
    QCOMPARE(clipboard->text(), expected);

    QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form->findChild<TJobDetailsDlg *>("JobDetailsDlg"), 3000);

    // Converted again, the row tells no story of the run before.
    b->SetRowState(1, {JobPhase::Waiting});
    QCOMPARE(b->RowDetails(1), QString());
}

void TestConversion::copyPath_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected"); // "mp3", "file" or "page"
    QTest::newRow("converted file: its MP3") << 0 << "mp3";
    QTest::newRow("file without MP3: the file") << 1 << "file";
    QTest::newRow("page without MP3: the address") << 2 << "page";
}

void TestConversion::copyPath()
{
    QFETCH(int, row);
    QFETCH(QString, expected);
    Bench b;
    b.Open(kByName);
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    const QString page = TestSettings().SiteBase + "/watch?v=abcdefghijk";
    QVERIFY(b->AddPageJob(page));
    b->SetRowResult(0, b.out + "/a.mp3");
    const QString text = expected == u"mp3" ? b.out + "/a.mp3" : expected == u"file" ? b.in + "/b.flv" : page;
    TConvertForm *form = b.window->form.get();
    QClipboard *clipboard = QGuiApplication::clipboard();

    // The entry.
    clipboard->clear();
    form->OpenJobMenu(row, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "CopyPathAction"));
    QCOMPARE(clipboard->text(), text);

    // Ctrl+C on the selected row.
    clipboard->clear();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form, 3000));
    b->SelectRow(row);
    QTest::keyClick(form->ListView, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), text);

    // While busy, only a converted row's path goes.
    clipboard->clear();
    b->EnterBusyMode();
    QTest::keyClick(form->ListView, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), expected == u"mp3" ? text : QString());
    b->SetCommandsEnabled(true);
}

void TestConversion::showInFolder()
{
    FakeDesktop d;
    QVERIFY2(d.start(), "dbus-daemon is needed (scripts/install-deps)");
    Bench b;
    b.busAddress = d.bus.address;
    b.Open(kByName);
    b.Add(b.in + "/a.flv");
    QVERIFY(b.Convert(b.out));
    QCOMPARE(b->RowResult(0), b.out + "/a.mp3");
    QList<QUrl> opened;
    b->Notice->OpenFolder = [&](const QUrl &folder) { opened << folder; };
    TConvertForm *form = b.window->form.get();

    form->OpenJobMenu(0, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "ShowInFolderAction"));
    QTRY_COMPARE_WITH_TIMEOUT(d.fileManager.shown,
                              QList<QStringList>{{QUrl::fromLocalFile(b.out + "/a.mp3").toString()}}, 5000);

    // No file manager on the bus: the folder opens in the desktop's handler.
    QVERIFY(d.desktop.unregisterService("org.freedesktop.FileManager1"));
    form->OpenJobMenu(0, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "ShowInFolderAction"));
    QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl>{QUrl::fromLocalFile(b.out)}, 5000);
    QCOMPARE(d.fileManager.shown.size(), 1);
}

void TestConversion::retryFailedRow_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("into the last batch's folder, unasked") << false;
    QTest::newRow("folder gone: asked again") << true;
}

void TestConversion::retryFailedRow()
{
    QFETCH(bool, folderGone);
    Bench b;
    b.Open(kByContent);
    for (const char *name : {"a", "b", "c"})
        Touch(b.in + "/" + name + ".flv", qstrcmp(name, "b") == 0 ? "bad" : "good");
    for (const char *name : {"a", "b", "c"})
        b.Add(b.in + "/" + name + ".flv");
    QVERIFY(b.Convert(b.out));
    QCOMPARE(b.State(1), QStringLiteral("failed: cannot read input"));
    QCOMPARE(Entries(b.out), QStringList({"a.mp3", "c.mp3"}));
    QFile::remove(b.bin + "/runs");

    // The input is mended; Retry on its row converts it alone.
    Touch(b.in + "/b.flv", "good");
    QString folder = b.out;
    if (folderGone) {
        QVERIFY(QDir(b.out).removeRecursively());
        folder = b.dir.path() + "/elsewhere";
        QVERIFY(QDir().mkpath(folder));
        b.prompts.answers.enqueue(folder);
    }
    b.prompts.clear();
    TConvertForm *form = b.window->form.get();
    form->OpenJobMenu(1, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "RetryAction"));
    QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), kBatchTimeoutMs);

    QStringList kinds;
    for (const auto &shown : b.prompts.shown)
        kinds << shown.kind;
    QCOMPARE(kinds, folderGone ? QStringList({"folder", "information"}) : QStringList{"information"});
    QCOMPARE(b.prompts.messages().last(),
             QStringLiteral("Success conversion, MP3 files save in output folder."));
    QFile runs(b.bin + "/runs");
    QVERIFY(runs.open(QIODevice::ReadOnly));
    QCOMPARE(runs.readAll(), QByteArray("b.flv\n"));
    QCOMPARE(b->RowResult(0), b.out + "/a.mp3");
    QCOMPARE(b->RowResult(1), folder + "/b.mp3");
    QCOMPARE(b->RowResult(2), b.out + "/c.mp3");
    QCOMPARE(b.State(1), QString());
    QCOMPARE(Entries(folder), folderGone ? QStringList{"b.mp3"} : QStringList({"a.mp3", "b.mp3", "c.mp3"}));
    // The batch was that row alone.
    QVERIFY2(b->BatchCount->text().endsWith(u" of 1"), qPrintable(b->BatchCount->text()));
    // Nothing left to retry.
    QVERIFY(b->RetryableRows().isEmpty());
}

void TestConversion::retryFailedJobs()
{
    Bench b;
    b.Open(kByContent);
    const QList<QByteArray> contents{"bad", "good", "bad", "good", "bad"};
    for (int i = 0; i < contents.size(); ++i) {
        Touch(b.in + QStringLiteral("/%1.flv").arg(i), contents[i]);
        b.Add(b.in + QStringLiteral("/%1.flv").arg(i));
    }
    b.prompts.ticks.enqueue(true); // no further error boxes
    QVERIFY(b.Convert(b.out));
    QCOMPARE(b->RetryableRows(), QList<int>({0, 2, 4}));
    for (int i : {0, 2})
        Touch(b.in + QStringLiteral("/%1.flv").arg(i), "good");
    QFile::remove(b.bin + "/runs");

    // From the menu of a converted row: every failed row, in list order.
    b.prompts.clear();
    b.prompts.ticks.enqueue(false);
    TConvertForm *form = b.window->form.get();
    form->OpenJobMenu(1, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "RetryFailedAction"));
    QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), kBatchTimeoutMs);
    QFile runs(b.bin + "/runs");
    QVERIFY(runs.open(QIODevice::ReadOnly));
    QCOMPARE(runs.readAll(), QByteArray("0.flv\n2.flv\n4.flv\n"));
    QCOMPARE(b.prompts.messages(), QStringList{"Can't convert \"" + b.in + "/4.flv\"."});
    for (int i : {0, 1, 2, 3})
        QCOMPARE(b->RowResult(i), b.out + QStringLiteral("/%1.mp3").arg(i));
    QCOMPARE(b->RowResult(4), QString());
    QCOMPARE(b.State(4), QStringLiteral("failed: cannot read input"));
    QCOMPARE(Entries(b.out), QStringList({"0.mp3", "1.mp3", "2.mp3", "3.mp3"}));
    QVERIFY2(b->BatchCount->text().endsWith(u" of 3"), qPrintable(b->BatchCount->text()));
}

void TestConversion::skipRunningJob()
{
    FakeDesktop d;
    QVERIFY2(d.start(), "dbus-daemon is needed (scripts/install-deps)");
    Bench b;
    b.busAddress = d.bus.address;
    b.Open(kLikeDecoder);
    b.Add(b.in + "/a.flv");
    b.Add(b.in + "/b.flv");
    ElsewhereWindow other;
    QVERIFY(other.Activate());
    b.prompts.answers.enqueue(b.out);
    TConvertForm *form = b.window->form.get();
    QVERIFY(Click(form, "ConvertToolButton"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.out + "/a.mp3.part"), 5000);
    const pid_t pid = b->FDecoderProcess.hProcess();
    QVERIFY(pid > 0);

    // The running row's menu offers Skip; another row's does not.
    form->OpenJobMenu(1, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(!Choose(form, "SkipAction"));
    OpenJobMenu(form)->close();
    form->OpenJobMenu(0, form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(Choose(form, "SkipAction"));
    QCOMPARE(b.State(0), QStringLiteral("skipped"));
    QVERIFY(!b->IsIdle());

    QTRY_VERIFY_WITH_TIMEOUT(b->IsIdle(), kBatchTimeoutMs);
    QVERIFY(Gone(pid));
    QCOMPARE(b->RowResult(0), QString());
    QCOMPARE(b->RowResult(1), b.out + "/b.mp3");
    QCOMPARE(b.State(0), QStringLiteral("skipped"));
    // Nothing of the skipped job stays.
    QTRY_COMPARE_WITH_TIMEOUT(Entries(b.out), QStringList{"b.mp3"}, 3000);
    // Not converted, for the end box and the notification.
    QCOMPARE(b.prompts.messages(),
             QStringList{"These jobs could not be converted:\n\n\"" + b.in + "/a.flv\": skipped"});
    QTRY_COMPARE_WITH_TIMEOUT(d.notifications.bodies, QStringList{"1 of 2 files converted"}, 5000);
    // A skipped row can be retried.
    QCOMPARE(b->RetryableRows(), QList<int>{0});
}

QTEST_MAIN(TestConversion)
#include "tst_conversion.moc"
