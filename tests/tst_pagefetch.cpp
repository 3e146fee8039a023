/*
 * Checks the page download path in layers: first the text, naming, timing and sink helpers from
 * tables, then the HTTP client against a local VideoSite, then whole batches through a TestWindow
 * whose message boxes go to a PromptRecorder. The batch tests get site, recorder, output folder
 * and window together from MakeSetup, add jobs, run them and compare messages, row states and
 * leftover files. The folder named by TMPDIR is shared state of the process: init points it at a
 * fresh folder before each test row and cleanup puts it back, so TempFiles sees one row's
 * leftovers.
 */
#include "conversion/OutputNaming.h"
#include "pagefetch/BodySinks.h"
#include "pagefetch/HttpClient.h"
#include "pagefetch/PageScan.h"
#include "pagefetch/PageText.h"
#include "pagefetch/ResponseHeaders.h"
#include "pagefetch/StallRules.h"
#include "pagefetch/TempNames.h"
#include "support/Checks.h"
#include "support/FakeDecoder.h"
#include "support/Media.h"
#include "support/PromptRecorder.h"
#include "support/RunBatch.h"
#include "support/TestWindow.h"
#include "support/VideoSite.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

// Lets HttpStatus be a column type in statusHandler_data, where values travel as QVariant. The
// macro specialises a Qt template, so it has to stand outside the anonymous namespace and before
// the first addColumn that uses the type.
Q_DECLARE_METATYPE(HttpStatus)

namespace {

// Plain text for the scan rows, which compare addresses and request nothing. Tests that do talk to
// a server take their base from VideoSite::base() instead.
const QString kBase = QStringLiteral("http://www.videosite.test");

// A watch page as the site writes it: the title element, the player arguments
// and enough filler to make the page longer than a kilobyte.
QByteArray WatchPage(const QByteArray &id, const QByteArray &token, const QByteArray &title)
{
    // The title element stays on one line because the scan works line by line; a title broken over
    // two lines would not be found. The texts go in unescaped, so a backslash in an id reaches the
    // scan as it is.
    QByteArray page = "<html><head>\r\n<title>YouTube - " + title + "</title>\r\n</head><body>\r\n";
    // Forty lines of 55 bytes add 2200 bytes. The window shows no percentage for a body declared
    // below 1024 bytes, so without them pageJobEndToEnd would miss the page's "Read 100%".
    for (int i = 0; i < 40; ++i)
        page += "<div class=\"filler\">nothing to see on this line</div>\r\n";
    // The id and the token are each followed by another argument, which gives them the quote and
    // comma the scan needs after a value. Ending the object straight after one of them would hide
    // it.
    page += "<script>var swfArgs = {\"video_id\": \"" + id + "\", \"l\": 212, \"t\": \"" + token
            + "\", \"hl\": \"en\"};</script>\r\n</body></html>\r\n";
    return page;
}

QString Quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// The client's events in the words the status line has for them.
QString Described(HttpStatus status, const QString &detail)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // at a newly added status. A value outside the list ends as an empty string below.
    switch (status) {
    case HttpStatus::Resolving: return "Resolving hostname " + detail + ".";
    case HttpStatus::Connecting: return "Connecting to " + detail + ".";
    case HttpStatus::Connected: return QStringLiteral("Connected.");
    case HttpStatus::Disconnecting: return QStringLiteral("Disconnecting.");
    case HttpStatus::Disconnected: return QStringLiteral("Disconnected.");
    case HttpStatus::ChunkStarted: return QStringLiteral("Chunk Started");
    }
    return QString();
}

// The status line's texts in the order they were shown, each change once.
// Samples after every event of the HTTP client and whenever pending messages run.
class StatusRecorder {
public:
    // Puts itself between the client and the handlers the form has installed. The form's handler
    // runs first and the sample follows, so the text recorded is the one that event produced. The
    // wrappers hold `this` and are not taken out again, so the recorder must live for as long as
    // the client can report events.
    explicit StatusRecorder(TConvertForm *form)
        : m_form(form)
    {
        HttpClient &client = *form->IdHTTP;
        // Copied before the member is overwritten in the next statement; calling client.OnStatus
        // from inside the wrapper would call the wrapper itself without end. The form must already
        // have set its handler, since an empty std::function throws when called.
        auto status = client.OnStatus;
        client.OnStatus = [this, status](HttpStatus s, const QString &detail) {
            status(s, detail);
            Sample();
        };
        auto begin = client.OnWorkBegin;
        client.OnWorkBegin = [this, begin](std::int64_t n) {
            begin(n);
            Sample();
        };
        auto work = client.OnWork;
        client.OnWork = [this, work](std::int64_t n) {
            work(n);
            Sample();
        };
        // Texts that are set without a client event, such as the one for converting, are caught
        // here. An interval of 0 fires each time the event loop gets through its pending events.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Sample(); });
        m_timer.start(0);
    }
    // Merges repeats only when they follow each other: the texts "", "A", "A", "" are kept as "",
    // "A", "". The emptiness test must come first, since last() may not be called on an empty
    // list.
    void Sample()
    {
        const QString now = m_form->StatusLine();
        if (texts.isEmpty() || texts.last() != now)
            texts << now;
    }
    QStringList texts;

private:
    // Not owned; the form has to outlive the timer's last tick.
    TConvertForm *m_form;
    QTimer m_timer;
};

} // namespace

namespace {
// Runs `act` in `form`, polling every 20 ms, once `site` has been asked for
// the video; `inTransfer` says whether the client's transfer was under way then.
void OnceVideoAsked(QTimer &poll, TConvertForm *form, const VideoSite &site, bool &inTransfer,
                    std::function<void()> act)
{
    // The form as context object ends the connection when the form goes. The timer, the site and
    // the flag are captured by reference and must stay alive while the timer runs, whereas `act`
    // is copied into the slot.
    QObject::connect(&poll, &QTimer::timeout, form, [&poll, form, &site, &inTransfer, act] {
        const auto requests = site.requests();
        // A "/videoplayback/" request is the one the download address redirects to. Seeing it
        // means that the page and the redirect have been answered and the video itself is now
        // being served.
        if (std::none_of(requests.begin(), requests.end(),
                         [](const VideoSite::Request &r) { return r.target.startsWith("/videoplayback/"); }))
            return;
        // Stopped before `act`, which may open a question with an event loop of its own. A timer
        // still running would fire inside that loop and start the action a second time.
        poll.stop();
        // Sampled before `act` as well, because the action may end the very transfer the caller
        // wants to know about.
        inTransfer = !form->IsIdle() && form->IdHTTP->InTransfer();
        act();
    });
    poll.start(20);
}

// The key goes to the form itself, so callers first activate the window and wait until it is
// active.
void EscOnceVideoAsked(QTimer &press, TConvertForm *form, const VideoSite &site, bool &inTransfer)
{
    OnceVideoAsked(press, form, site, inTransfer, [form] { QTest::keyClick(form, Qt::Key_Escape); });
}
} // namespace

// QtTest pairs a slot with the slot of the same name plus "_data" and runs it once for each row of
// that table. init and cleanup surround each row, not just each function, so a row can't rely on
// files that an earlier row left in the temporary folder.
class TestPageFetch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void splitsLines_data();
    void splitsLines();
    void decodesBody_data();
    void decodesBody();
    void scansPage_data();
    void scansPage();
    void namesTempFiles();
    void createsTempFileOverLinks();
    void stallRules_data();
    void stallRules();
    void responseHeaders_data();
    void responseHeaders();
    void pageSinkLimit();
    void fileSinkWrites_data();
    void fileSinkWrites();

    void clientSendsSettingsAndKeepsCookies();
    void clientReportsConnections();
    void clientReportsChunkedBody();
    void clientResolvesNames();
    void clientWaitsInEventLoop();
    void clientStartsWithoutWaiting();

    void statusHandler_data();
    void statusHandler();
    void workPercentage_data();
    void workPercentage();

    void pageJobEndToEnd();
    void pageJobVariants_data();
    void pageJobVariants();
    void pageJobFailures_data();
    void pageJobFailures();
    void secondPageFailsFirstResultKept();
    void quietPageFailure();
    void plantedLinkNotFollowed();
    void noFreeOutputNameGoesOn();
    void decoderFailureRemovesVideo();
    void decoderCannotStartRemovesVideo();
    void stopDuringStalledDownload_data();
    void stopDuringStalledDownload();
    void skipDuringDownload();
    void questionInItsOwnLoop_data();
    void questionInItsOwnLoop();
    void longAddressKeepsWindowSize();
    void statusPanelElides();

private:
    // Members are destroyed from the last to the first, so the window goes while the folder, the
    // prompt recorder and the site it works with still exist. Keep `w` at the end when adding
    // members.
    struct Setup {
        VideoSite site;
        PromptRecorder prompts;
        QTemporaryDir out;
        std::unique_ptr<TestWindow> w;
    };
    // A site serving the test video, and a window pointed at it.
    std::unique_ptr<Setup> MakeSetup(int stallSec = 60, int maxOutputNumber = kMaxOutputNumber);
    // Adds one page job and runs the batch to its end.
    void RunPageJob(Setup &s, const QString &address);
    QStringList TempFiles() const;
    // One window for all rows of the test function under way.
    TestWindow &RowsWindow();

    // Kept for the whole run, unlike m_tmp. Files that tests put here, such as after.flv and
    // bad.flv, are still there for the next test.
    QTemporaryDir m_work;
    // The bytes of clip.flv, served by the site as the video and compared with what arrives.
    QByteArray m_flv;
    // A null array means that TMPDIR was not set at all, which cleanup tells apart from a variable
    // set to an empty text.
    QByteArray m_savedTmp;
    // Replaced in init and removed in cleanup, so its path differs from row to row and must be
    // read anew each time.
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TestWindow> m_rowsWindow;
    QByteArray m_rowsWindowFor; // the test function it serves
};

// A failure in this slot makes QtTest pass over the test functions, so the things they share are
// checked here instead of failing later in some unrelated job.
void TestPageFetch::initTestCase()
{
    QVERIFY(m_work.isValid());
    // One second of tone with a tiny picture; the audio is already MP3.
    const QString flv = m_work.filePath(QStringLiteral("clip.flv"));
    QVERIFY(MakeFlv(flv, QStringLiteral("libmp3lame"), 1));
    QFile f(flv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_flv = f.readAll();
    // pageJobEndToEnd wants more than four percentages on the way from 0 to 100, and a length
    // below 1024 shows none. A tiny clip would make that test fail far from the cause.
    QVERIFY(m_flv.size() > 4096);
    QVERIFY2(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/mirvex.dll")),
             "the decoder must lie beside the test");
    // Has to be read before the first init, which overwrites the variable.
    m_savedTmp = qgetenv("TMPDIR");
}

void TestPageFetch::init()
{
    // No other test shares a window, nor sees one left over.
    if (m_rowsWindow && m_rowsWindowFor != QTest::currentTestFunction())
        m_rowsWindow.reset();
    // Each test gets a temporary folder of its own.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // Qt asks for TMPDIR whenever it needs the temporary path, so a QTemporaryDir made later in
    // the row, like the output folder in Setup, is created inside this one.
    qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
}

// The variable is put back before the folder is removed. Otherwise the next init would try to
// create its folder inside one that no longer exists.
void TestPageFetch::cleanup()
{
    if (m_savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_savedTmp);
    m_tmp.reset();
}

// init drops the rows' window when another function starts. If the run ends with a function that
// used it, for instance one picked on the command line, no init follows and the window has to go
// here.
void TestPageFetch::cleanupTestCase()
{
    m_rowsWindow.reset();
}

TestWindow &TestPageFetch::RowsWindow()
{
    // Making a window takes far longer than a handler's row, and each row
    // sets all of the window's state that it reads.
    if (!m_rowsWindow) {
        // The function's name is stored with the window so that init can tell a further row of the
        // same test from the start of another test.
        m_rowsWindow = std::make_unique<TestWindow>();
        m_rowsWindowFor = QTest::currentTestFunction();
    }
    return *m_rowsWindow;
}

QStringList TestPageFetch::TempFiles() const
{
    // Folders are left out by the filter, which matters because the output folder of Setup lies in
    // here too. System is needed for links whose target is missing; Qt lists those under that flag
    // alone. An empty list therefore means that neither a file nor a link was left behind.
    return QDir(m_tmp->path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

// Gives back null when the site can't start, and callers check that with QVERIFY. The macro can't
// be used in here, since it leaves with a plain return and this function has a value to return.
std::unique_ptr<TestPageFetch::Setup> TestPageFetch::MakeSetup(int stallSec, int maxOutputNumber)
{
    auto s = std::make_unique<Setup>();
    if (!s->site.start())
        return nullptr;
    // The page names the same id and token that the site is told to expect. A test that wants a
    // download to succeed with another id changes both, as pageJobVariants does.
    s->site.setPage(WatchPage("abcdefghijk", "TOKENabcdefgh", "Sine Song"));
    s->site.setVideoKeys("abcdefghijk", "TOKENabcdefgh");
    s->site.setVideo(m_flv);
    TSettings settings = TestSettings();
    // The base must be in the settings before the window is made from them. It is also the start
    // of the download address that the window builds from id and token.
    settings.SiteBase = s->site.base();
    settings.StallTimeoutSec = stallSec;
    settings.MaxOutputNumber = maxOutputNumber;
    s->w = std::make_unique<TestWindow>(settings);
    return s;
}

// The check macros leave only this function when they fail, and the caller would carry on. Callers
// therefore ask QTest::currentTestFailed() right after the call.
void TestPageFetch::RunPageJob(Setup &s, const QString &address)
{
    AddPage(*s.w, address);
    // The job must be the sole one in the list. Tests with several jobs call AddPage, AddFile and
    // RunBatch themselves.
    QCOMPARE(s.w->form->RowCount(), 1);
    QVERIFY(RunBatch(*s.w, s.prompts, s.out.path(), 30000));
}

// ---- page text ----

void TestPageFetch::splitsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line") << "abc" << QStringList{"abc"};
    QTest::newRow("three breaks") << "a\r\nb\rc\nd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("break at the end") << "a\r\n" << QStringList{"a"};
    // The first break closes "a", the second closes an empty line, and nothing remains after it to
    // make a third.
    QTest::newRow("two breaks at the end") << "a\n\n" << QStringList{"a", ""};
    // Only CR followed by LF is a pair. Here LF closes "a", CR closes an empty line, and "b" is
    // what remains.
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("lone break") << "\r" << QStringList{""};
    // The NUL is put in through arg() because a plain string literal streamed into the row would
    // end at it. The text before it still counts, so "b" is a line although no break closes it.
    QTest::newRow("NUL ends the text") << QStringLiteral("a\nb%1c\nd").arg(QChar(0)) << QStringList{"a", "b"};
    QTest::newRow("NUL first") << QStringLiteral("%1abc").arg(QChar(0)) << QStringList();
    // The CR has already closed "a" when the NUL ends the text. The LF behind the NUL is not
    // looked at, so it neither joins the CR nor adds a line.
    QTest::newRow("NUL splits CR LF") << QStringLiteral("a\r%1\nb").arg(QChar(0)) << QStringList{"a"};
}

void TestPageFetch::splitsLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitPageLines(text), lines);
}

// UTF-8 is chosen only by the charset parameter; its name and value may be in any letter case, the
// value may be quoted, and the hyphen may be missing. Other charsets and a missing one give one
// character per byte.
void TestPageFetch::decodesBody_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("utf-8") << QByteArray("text/html; charset=utf-8") << true;
    QTest::newRow("UTF8") << QByteArray("text/html;charset=UTF8") << true;
    QTest::newRow("quoted, mixed case") << QByteArray("text/html; Charset=\"Utf-8\"") << true;
    QTest::newRow("after another parameter") << QByteArray("text/html; q=1; charset=utf-8") << true;
    QTest::newRow("no charset") << QByteArray("text/html") << false;
    QTest::newRow("latin-1") << QByteArray("text/html; charset=iso-8859-1") << false;
    QTest::newRow("utf-16") << QByteArray("text/html; charset=utf-16") << false;
    // The words "utf-8" in the media type itself do not count, so a search of the whole header for
    // them would fail this row.
    QTest::newRow("utf-8 outside the charset") << QByteArray("text/utf-8") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TestPageFetch::decodesBody()
{
    QFETCH(QByteArray, contentType);
    QFETCH(bool, utf8);
    // C3 A9 is é in UTF-8, while FF can't occur in valid UTF-8. The last byte shows that a broken
    // body still gives text in both modes.
    const QByteArray body = "caf\xc3\xa9\xff";
    const QString text = DecodePageBody(body, contentType);
    if (utf8) {
        // Only the valid start is compared; what stands for the broken byte FF is left open.
        // Decoded this way the first five bytes make four characters.
        QCOMPARE(text.left(4), QStringLiteral("caf\u00e9"));
    } else {
        // One character per byte, the byte's value as its code.
        QCOMPARE(text.size(), body.size());
        QCOMPARE(text, QStringLiteral("caf\u00c3\u00a9\u00ff"));
    }
}

// The letters name the rule a row aims at. In the first scan A finds the id in "video_id", B the
// token after fullscreenUrl and C the title element; in the second D finds the id in the player
// address, E the title in the meta element and F the token in "t". The second scan fills just what
// the first left empty. An empty column means that nothing must be found.
void TestPageFetch::scansPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("title");
    const QString none;

    QTest::newRow("empty page") << QString() << none << none << none;
    QTest::newRow("no markers") << "<html>\n<body>hello</body>\n</html>" << none << none << none;
    QTest::newRow("A: quotes go, blanks trimmed") << "{\"video_id\": \"abcdefghijk\", \"l\": 1}"
                                                  << "abcdefghijk" << none << none;
    // Values shorter than 8 characters are treated as not found, so the search goes on: 7
    // characters on the first line are dropped and the 8 on the second are taken.
    QTest::newRow("A: 7 characters dropped, a later line fills")
        << "\"video_id\": \"abcdefg\",\n\"video_id\": \"abcdefgh\","
        << "abcdefgh" << none << none;
    QTest::newRow("A: first line wins") << "\"video_id\": \"firstidxx\",\n\"video_id\": \"secondidx\","
                                        << "firstidxx" << none << none;
    // The first marker's value "x" is too short, and the good value behind the second marker is
    // not tried. A line gets one chance.
    QTest::newRow("A: only the first marker on a line")
        << "\"video_id\": \"x\", \"video_id\": \"abcdefghijk\"," << none << none << none;
    QTest::newRow("A: no end marker") << "\"video_id\": \"abcdefghijk\"}" << none << none << none;
    // The order is trim, then take the quotes off. The blank inside the quotes is uncovered after
    // the trimming and so stays in the id, giving " abcdefgh" with its leading space.
    QTest::newRow("A: one quote off, no second trim") << "\"video_id\":\" abcdefgh\","
                                                      << " abcdefgh" << none << none;
    QTest::newRow("A: letter case counts") << "\"VIDEO_ID\": \"abcdefghijk\"," << none << none << none;
    QTest::newRow("B: token after fullscreenUrl")
        << "var fullscreenUrl = '/watch_fullscreen?video_id=abc&t=TOKEN12345&hl=en';" << none << "TOKEN12345"
        << none;
    // The "&t=" must come behind fullscreenUrl on the line; one in front of it does not count.
    QTest::newRow("B: &t= before fullscreenUrl") << "x&t=TOKEN12345& fullscreenUrl" << none << none << none;
    QTest::newRow("B: no fullscreenUrl") << "/get?video_id=abc&t=TOKEN12345&hl=en" << none << none << none;
    QTest::newRow("B: 7 characters") << "fullscreenUrl&t=ABCDEFG&" << none << none << none;
    QTest::newRow("B: 8 characters") << "fullscreenUrl&t=ABCDEFGH&" << none << "ABCDEFGH" << none;
    // Unlike the id in A, this token keeps its quotes. The two rules must not be merged into one
    // helper that strips them.
    QTest::newRow("B: quotes stay") << "fullscreenUrl&t=\"ABCDEFGH\"&" << none << "\"ABCDEFGH\"" << none;
    // Between the markers stand 10 characters, of which 6 remain after trimming. The length is
    // measured on the trimmed text, so the token is refused.
    QTest::newRow("B: short once trimmed") << "fullscreenUrl&t=  ABCDEF  &" << none << none << none;
    QTest::newRow("C: title trimmed")
        << "<title>YouTube -  Sine Song </title>" << none << none << "Sine Song";
    QTest::newRow("C: title over two lines") << "<title>YouTube - Sine\nSong</title>" << none << none << none;
    // An empty title counts as not found, so the scan keeps looking and takes the title from the
    // second line.
    QTest::newRow("C: empty title, a later line fills")
        << "<title>YouTube - </title>\n<title>YouTube - Second</title>" << none << none << "Second";
    QTest::newRow("C: letter case counts") << "<TITLE>YouTube - Sine</TITLE>" << none << none << none;
    // The address must begin with the base that is handed to ScanPage, and the id ends at the "&".
    // With another host, as two rows below, the same path gives nothing.
    QTest::newRow("D: player address") << "<embed src=\"" + kBase + "/v/abcdefghijk&hl=en\">"
                                       << "abcdefghijk" << none << none;
    QTest::newRow("D: quotes go") << kBase + "/v/\"abcdefghijk\"&"
                                  << "abcdefghijk" << none << none;
    QTest::newRow("D: another site") << "http://other.test/v/abcdefghijk&hl=en" << none << none << none;
    QTest::newRow("E: title meta") << "<meta name=\"title\" content=\"Meta Title\">" << none << none
                                   << "Meta Title";
    QTest::newRow("E: fills what C could not")
        << "<title>YouTube - Sine\nSong</title>\n<meta name=\"title\" content=\"Meta Title\">" << none << none
        << "Meta Title";
    QTest::newRow("F: token argument") << "\"t\": \"TOKEN12345\"," << none << "TOKEN12345" << none;
    // Six letters between the quotes are refused, while the eight of the next row are taken.
    QTest::newRow("F: 7 characters before trimming") << "\"t\":\"ABCDEF\"," << none << none << none;
    QTest::newRow("F: 8 characters") << "\"t\": \"ABCDEFGH\"," << none << "ABCDEFGH" << none;
    // The lines of the second scan come first in this page on purpose. The expected values all
    // come from A, B and C, which shows that the kind of match decides and not its place in the
    // page.
    QTest::newRow("first scan wins over second, wherever it stands")
        << kBase
               + "/v/zyxwvutsrqp&hl=en\n<meta name=\"title\" content=\"Meta Title\">\n\"t\": "
                 "\"SECONDTOKEN\",\n"
                 "fullscreenUrl&t=FIRSTTOKEN&\n\"video_id\": \"abcdefghijk\",\n<title>YouTube - "
                 "Element</title>"
        << "abcdefghijk"
        << "FIRSTTOKEN"
        << "Element";
    // Without any match for A, B or C the same three lines supply id, token and title.
    QTest::newRow("second scan fills the rest") << "<meta name=\"title\" content=\"Meta Title\">\n" + kBase
                                                       + "/v/zyxwvutsrqp&hl=en\n\"t\": \"SECONDTOKEN\","
                                                << "zyxwvutsrqp"
                                                << "SECONDTOKEN"
                                                << "Meta Title";
    // SplitPageLines ends the text at the NUL, so the id behind it never reaches the scan, while
    // the title in front of it is found.
    QTest::newRow("NUL hides the rest")
        << QStringLiteral("<title>YouTube - Seen</title>%1\n\"video_id\": \"abcdefghijk\",").arg(QChar(0))
        << none << none << "Seen";
}

void TestPageFetch::scansPage()
{
    QFETCH(QString, page);
    // Split and scan run one after the other, so the rows with line breaks or a NUL cover both
    // together.
    const PageFacts facts = ScanPage(SplitPageLines(page), kBase);
    QTEST(facts.id, "id");
    QTEST(facts.token, "token");
    QTEST(facts.title, "title");
}

// ---- temporary names ----

void TestPageFetch::namesTempFiles()
{
    // GetTempDir gives the folder with its closing slash, and follows the TMPDIR that init has set
    // for this row.
    const QString dir = m_tmp->path() + u'/';
    QCOMPARE(GetTempDir(), dir);
    QCOMPARE(MakeTempName(QStringLiteral("abcdefghijk.flv")), dir + QStringLiteral("abcdefghijk.flv"));

    // Taken: the tick count goes before the extension.
    QFile taken(dir + QStringLiteral("abcdefghijk.flv"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    // The clock is read on both sides of the call because the exact tick in the name can't be
    // predicted. The number found must lie between the two readings.
    const std::uint32_t before = TickCount();
    const QString numbered = MakeTempName(QStringLiteral("abcdefghijk.flv"));
    const std::uint32_t after = TickCount();
    // Eight upper-case hexadecimal digits hold a whole 32-bit tick count, padded with zeros,
    // between stem and extension. The folder is escaped since a path may contain characters that
    // mean something in a pattern.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^%1abcdefghijk([0-9A-F]{8})\\.flv$").arg(QRegularExpression::escape(dir)))
            .match(numbered);
    QVERIFY2(m.hasMatch(), qPrintable(numbered));
    const std::uint32_t tick = m.captured(1).toUInt(nullptr, 16);
    // Comparing differences keeps this right when the counter wraps. With before = FFFFFFFE, tick
    // = 1 and after = 3 the unsigned differences are 3 and 5, whereas a direct before <= tick
    // would fail.
    QVERIFY(tick - before <= after - before);

    // No extension: "*." is appended first.
    QVERIFY(QFile(dir + QStringLiteral("plain")).open(QIODevice::WriteOnly));
    QVERIFY(QRegularExpression(QStringLiteral("^%1plain[0-9A-F]{8}\\.$").arg(QRegularExpression::escape(dir)))
                .match(MakeTempName(QStringLiteral("plain")))
                .hasMatch());

    // A dangling link stands at its name as much as a file does.
    QVERIFY(QFile::link(dir + QStringLiteral("nowhere"), dir + QStringLiteral("link.flv")));
    QVERIFY(MakeTempName(QStringLiteral("link.flv")) != dir + QStringLiteral("link.flv"));

    // A name with a folder keeps it.
    QCOMPARE(MakeTempName(QStringLiteral("/elsewhere/x.flv")), QStringLiteral("/elsewhere/x.flv"));
}

// CreateTempFile must put a new file of its own at the path, whatever stands there. The loop tries
// a link to an existing file, whose contents could be overwritten, and a link to a missing one,
// which could be created by opening through it.
void TestPageFetch::createsTempFileOverLinks()
{
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("precious"));
    QFile t(target);
    // A file that a planted link points at; it must come through untouched.
    Touch(target, "keep me");
    const QString missing = other.filePath(QStringLiteral("not-there"));

    for (const QString &pointsTo : {target, missing}) {
        const QString path = m_tmp->filePath(QStringLiteral("abcdefghijk.flv"));
        // The second pass finds the file from the first one here, and QFile::link does not replace
        // an existing name. Removing a link takes away the link and leaves its target.
        QFile::remove(path);
        QVERIFY(QFile::link(pointsTo, path));
        const int fd = CreateTempFile(path);
        QVERIFY(fd >= 0);
        // Written through the returned descriptor, so that a file opened through the link would
        // show the word "video" in the target checked below.
        QCOMPARE(::write(fd, "video", 5), ssize_t(5));
        ::close(fd);
        QVERIFY(!QFileInfo(path).isSymLink());
        struct stat st {};
        // lstat describes the entry at the path without following it, so the mode is that of the
        // new file and not of a link's target.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        // The mask leaves the permission bits and drops the file type. 0600 keeps other users out
        // of the download while it is being written.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), QByteArray("keep me"));
    // The missing target must still be missing; opening through the link with a create flag would
    // have made it.
    QVERIFY(!QFileInfo::exists(missing));
}

// ---- HTTP client ----

void TestPageFetch::stallRules_data()
{
    // The limit serves two rules. No byte for that long is a stall, and so is a period of that
    // length with fewer than 1024 bytes in it. Only time spent waiting for the server counts for
    // either.
    QTest::addColumn<int>("limitMs");
    // Steps, ';' apart, on a clock that starts at 0: "start L" (the transfer
    // begins in a loop at level L), "send" (the request goes out), "bytes N",
    // "wait MS [N EVERY]" (turns every 50 ms, N bytes every EVERY ms before
    // the turn), "held MS" (a handler of the caller's), "block MS" (the
    // thread held up with no turn), "level L" (turns now come from level L).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("stalledAtMs"); // -1: no stall
    QTest::newRow("silence stalls once the limit has passed") << 1000 << "start 1; send; wait 3000" << 1000;
    QTest::newRow("silence short of the limit is no stall") << 1000 << "start 1; send; wait 950" << -1;
    // The bytes arrive at 900, and the turn at 950 is the first to see them. The silence is
    // counted from that turn, so it reaches 1000 ms at 1950.
    QTest::newRow("silence after a period with enough bytes")
        << 1000 << "start 1; send; wait 900; bytes 2048; wait 3000" << 1950;
    QTest::newRow("before the request nothing is awaited")
        << 1000 << "start 1; wait 5000; send; wait 900" << -1;
    QTest::newRow("bytes restart the silence")
        << 1000 << "start 1; send; wait 900; bytes 2048; wait 900" << -1;
    // 300 bytes at 500 do break the silence, which alone would last until after 2500. The period's
    // rule is met first: at 2000 there are still fewer than 1024 bytes.
    QTest::newRow("a few header bytes are too little")
        << 2000 << "start 1; send; wait 500; bytes 300; wait 3000" << 2000;
    QTest::newRow("a byte every 100 ms stalls at the period's end")
        << 1000 << "start 1; send; wait 5000 1 100" << 1000;
    // 103 bytes every 100 ms make 1030 in each period of 1000 ms, just above the 1024 that are
    // needed.
    QTest::newRow("1 KiB per second keeps it going") << 1000 << "start 1; send; wait 5000 103 100" << -1;
    // The amount is per period and not per second: ten portions of 102 bytes make 1020 in 2000 ms,
    // four short of 1024.
    QTest::newRow("just under 1 KiB per period stalls") << 2000 << "start 1; send; wait 5000 102 200" << 2000;
    // The 100000 early bytes satisfy the period that ends at 1000 and are not carried over. The
    // next period collects 10 bytes and stalls at its end.
    QTest::newRow("a fast first period, then a trickle")
        << 1000 << "start 1; send; bytes 100000; wait 3000 1 100" << 2000;
    QTest::newRow("a handler's time is no silence")
        << 1000 << "start 1; send; wait 500; held 3000; wait 400" << -1;
    // 500 ms are counted before the handler and its 3000 ms are left out. The clock then stands at
    // 3500, and another 500 ms of silence reach the limit at 4000.
    QTest::newRow("silence after the handler counts")
        << 1000 << "start 1; send; wait 500; held 3000; wait 1000" << 4000;
    // Turns from a deeper loop than the transfer's own do not count. 500 and 1450 ms at level 1
    // make 1950, one turn short of the limit.
    QTest::newRow("a question in a loop of its own is no silence")
        << 2000 << "start 1; send; wait 500; level 2; wait 3000; level 1; wait 1450" << -1;
    QTest::newRow("silence after the question counts")
        << 2000 << "start 1; send; wait 500; level 2; wait 3000; level 1; wait 3000" << 5000;
    // Bytes that arrive at the deeper level still count as received, although the time there does
    // not. The silence afterwards starts afresh and reaches just 1500 ms.
    QTest::newRow("bytes inside the question's loop")
        << 2000 << "start 1; send; wait 500; level 2; wait 3500; bytes 5000; wait 1500; level 1; wait 1500"
        << -1;
    QTest::newRow("a thread held up elsewhere is no silence")
        << 2000 << "start 1; send; wait 500; block 3000; wait 1400" << -1;
    QTest::newRow("silence after the thread was held up counts")
        << 2000 << "start 1; send; wait 500; block 3000; wait 1900" << 5000;
    // The last turn was at 500 and the next one comes at 700, 200 ms later. That gap is still
    // counted in full, so the stall is found at 1000.
    QTest::newRow("a turn 200 ms late is silence still")
        << 1000 << "start 1; send; wait 500; block 150; wait 1000" << 1000;
    // Here the gap from 500 to 750 is 250 ms, and only one turn of 50 ms is counted for it. At 750
    // the count stands at 550, and the missing 450 ms bring the stall to 1200. This row and the
    // one before it hold the border in place.
    QTest::newRow("a turn 250 ms late is excused but for one turn")
        << 1000 << "start 1; send; wait 500; block 200; wait 1000" << 1200;
    // A turn from level 1 shows that the loop the transfer began in is gone, so level 1 becomes
    // its level. If level 2 stayed the reference, the 3000 ms there would be counted and reported
    // as a stall.
    QTest::newRow("started in a loop that has ended since")
        << 1000 << "start 2; level 1; send; wait 500; level 2; wait 3000; level 1; wait 400" << -1;
    // Level 2 is the transfer's own level here, so its time counts. What matters is the depth
    // relative to the start and not the number itself.
    QTest::newRow("started in the question's own loop")
        << 1000 << "start 2; send; wait 500; wait 1000" << 1000;
    QTest::newRow("a new request starts the count again")
        << 1000 << "start 1; send; wait 900; send; wait 900" << -1;
    // What a download meets from the test site, at the window's shortest limit.
    QTest::newRow("a site's headers, then a byte every 100 ms")
        << 1000 << "start 1; send; bytes 250; wait 5000 1 100" << 1000;
    QTest::newRow("a question that holds the thread past the limit, then the body")
        << 1000 << "start 1; send; bytes 250; wait 50; block 1500; wait 450; bytes 8192; wait 900" << -1;
    // 50 ms are counted before the block, and one turn of 50 ms for the late turn at 1600. The
    // remaining 900 ms end at 2500, where the period holds 250 bytes.
    QTest::newRow("a question that holds the thread, then the site keeps silent")
        << 1000 << "start 1; send; bytes 250; wait 50; block 1500; wait 3000" << 2500;
}

// Runs the steps on a simulated clock, so rows that cover several seconds take no real time.
// StallRules is told the time in its calls, which is what makes this possible.
void TestPageFetch::stallRules()
{
    QFETCH(int, limitMs);
    QFETCH(QString, steps);
    QFETCH(int, stalledAtMs);
    StallRules rules;
    rules.SetLimit(limitMs);
    std::int64_t now = 0;
    int level = 1;
    std::int64_t stalledAt = -1;
    for (const QString &step : steps.split(u';')) {
        // The steps are parted at ';' alone, so all but the first begin with a blank. Skipping
        // empty parts keeps the command at word[0].
        const QStringList word = step.split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(!word.isEmpty(), qPrintable(steps));
        // Missing numbers read as 0, so "wait 3000" runs with no bytes and no interval.
        const auto arg = [&](int i) { return i < word.size() ? word.at(i).toLongLong() : 0; };
        if (word[0] == u"start") {
            level = int(arg(1));
            rules.Start(now, level);
        } else if (word[0] == u"send") {
            rules.RequestSent(now);
        } else if (word[0] == u"bytes") {
            rules.Received(now, arg(1));
        } else if (word[0] == u"wait") {
            const std::int64_t end = now + arg(1);
            const std::int64_t every = arg(3);
            const std::int64_t from = now;
            // Advances in whole turns up to the end of the step, and stops at the first stall.
            // "wait 950" makes 19 turns of 50 ms. A duration that is no multiple of the turn would
            // leave the clock at the last whole turn.
            while (now + StallRules::kTurnMs <= end && stalledAt < 0) {
                now += StallRules::kTurnMs;
                // Bytes are handed over before the question whether the transfer has stalled, so
                // those that arrive on a turn count for it. The interval runs from the start of
                // the step: EVERY 100 means the second turn, the fourth and so on.
                if (every > 0 && (now - from) % every == 0)
                    rules.Received(now, arg(2));
                if (rules.Stalled(now, level))
                    stalledAt = now;
            }
        } else if (word[0] == u"held") {
            now += arg(1);
            // The rules are told about this time, which sets "held" apart from "block".
            rules.Held(arg(1));
        } else if (word[0] == u"block") {
            // Only the clock moves. The rules can learn of the delay solely from the late arrival
            // of the next turn, as they would when the thread is kept busy elsewhere.
            now += arg(1);
        } else if (word[0] == u"level") {
            level = int(arg(1));
        } else {
            // A misspelt step fails the row; passed over in silence it would leave a test that
            // checks less than its name says.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        if (stalledAt >= 0)
            break;
    }
    QCOMPARE(stalledAt, std::int64_t(stalledAtMs));
}

void TestPageFetch::responseHeaders_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<bool>("bodyBegins"); // at the last line
    // QtTest insists on the exact type of a column, hence the 200L and qint64(42) in the rows; a
    // plain 200 would be an int and be refused.
    QTest::addColumn<long>("status");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<qint64>("declared");
    const QByteArray end = "\r\n";
    QTest::newRow("declared length") << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Content-Length: 42\r\n", end}
                                     << true << 200L << false << qint64(42);
    // Lines are accepted without their line ends too, so an empty text closes the headers just as
    // "\r\n" does. Blanks around the number are ignored.
    QTest::newRow("any letter case") << QByteArrayList{"http/1.1 200 OK", "CONTENT-LENGTH:  7 ", ""} << true
                                     << 200L << false << qint64(7);
    QTest::newRow("no length") << QByteArrayList{"HTTP/1.1 200 OK\r\n", end} << true << 200L << false
                               << qint64(-1);
    // A negative length is treated as no length at all, which is reported as -1 and not as the -5
    // that was sent.
    QTest::newRow("bad length") << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Content-Length: -5\r\n", end}
                                << true << 200L << false << qint64(-1);
    // With chunked coding the length of 42 does not describe the body, so it is given up whichever
    // header came first to the parser.
    QTest::newRow("chunked drops the length")
        << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Content-Length: 42\r\n", "Transfer-Encoding: Chunked\r\n",
                          end}
        << true << 200L << true << qint64(-1);
    QTest::newRow("interim answer first")
        << QByteArrayList{"HTTP/1.1 100 Continue\r\n", end, "HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n",
                          end}
        << true << 200L << false << qint64(3);
    QTest::newRow("interim answer has no body")
        << QByteArrayList{"HTTP/1.1 100 Continue\r\n", end} << false << 100L << false << qint64(-1);
    // The length 9 belongs to the redirect's own small body. It is recorded, but the line must not
    // be reported as the start of the wanted body, or the redirect's text would end up in the page
    // or file.
    QTest::newRow("followed redirect has no body")
        << QByteArrayList{"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "Content-Length: 9\r\n", end} << false
        << 302L << false << qint64(9);
    // Without a Location there is nowhere to go, so this answer is the last one and counts as the
    // body's start in spite of its 3xx status.
    QTest::newRow("redirect without a location is the body")
        << QByteArrayList{"HTTP/1.1 304 Not Modified\r\n", end} << true << 304L << false << qint64(-1);
    QTest::newRow("refusal has no body")
        << QByteArrayList{"HTTP/1.1 404 Not Found\r\n", "Content-Length: 9\r\n", end} << false << 404L
        << false << qint64(9);
    // Location and chunked coding come from the 302. If either survived the second status line,
    // the 200 would be taken for a redirect or its body for chunked.
    QTest::newRow("a new status line forgets the last answer")
        << QByteArrayList{"HTTP/1.1 302 Found\r\n",
                          "Location: /x\r\n",
                          "Transfer-Encoding: chunked\r\n",
                          end,
                          "HTTP/1.1 200 OK\r\n",
                          end}
        << true << 200L << false << qint64(-1);
}

// Only the kind of the last line is kept, so `bodyBegins` speaks about the end of the row's lines.
// Status, coding and length are read afterwards, from the state that is left.
void TestPageFetch::responseHeaders()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, bodyBegins);
    ResponseHeaders headers;
    ResponseHeaders::Line last = ResponseHeaders::Line::Header;
    for (const QByteArray &line : lines)
        last = headers.Take(line);
    QCOMPARE(last == ResponseHeaders::Line::BodyBegins, bodyBegins);
    QTEST(headers.Status(), "status");
    QTEST(headers.Chunked(), "chunked");
    QTEST(qint64(headers.Declared()), "declared");
    // A status line says so.
    QCOMPARE(headers.Take("HTTP/1.0 200 OK\r\n"), ResponseHeaders::Line::StatusLine);
    // Feeding one more status line to a parser that has just been used shows for each row that the
    // old length is forgotten.
    QCOMPARE(headers.Declared(), std::int64_t(-1));
}

void TestPageFetch::pageSinkLimit()
{
    PageSink page;
    QString error;
    const QByteArray piece(1024 * 1024, 'a');
    // Sixteen pieces of 1 MiB fill the limit of 16777216 bytes exactly, and the last of them must
    // still be accepted.
    for (int i = 0; i < 16; ++i)
        QVERIFY(page.Take(piece.constData(), size_t(piece.size()), error));
    QVERIFY(error.isEmpty());
    // One byte past 16 MiB is no watch page.
    QVERIFY(!page.Take("b", 1, error));
    QCOMPARE(error, QStringLiteral("The page is larger than 16777216 bytes"));
    // The refused byte was not added. Without a charset one byte gives one character, so the
    // text's length equals the number of bytes taken.
    QCOMPARE(page.Text("text/html").size(), qsizetype(16 * 1024 * 1024));
}

void TestPageFetch::fileSinkWrites_data()
{
    QTest::addColumn<QList<int>>("pieces"); // bytes handed over, in order
    QTest::addColumn<bool>("writable");
    QTest::addColumn<qint64>("beforeFlush"); // in the file before the last Flush
    QTest::addColumn<bool>("failed"); // whether a Take or the Flush failed
    // The rows are built from the sink's own threshold, so they stay right when it changes, as
    // long as it is even and above the 17389 bytes of the first row.
    const int k = int(FileSink::kWriteBytes);
    QTest::newRow("small pieces wait for the flush")
        << QList<int>{1000, 16384, 5} << true << qint64(0) << false;
    // The two halves reach the threshold together and are written at once. The 10 bytes behind
    // them wait for the flush, so the file shows exactly k bytes before it.
    QTest::newRow("a write once enough has gathered")
        << QList<int>{k / 2, k / 2, 10} << true << qint64(k) << false;
    QTest::newRow("one large piece at once") << QList<int>{3 * k + 7} << true << qint64(3 * k + 7) << false;
    QTest::newRow("nothing at all") << QList<int>{} << true << qint64(0) << false;
    // 100 bytes are below the threshold, so Take accepts them and the refusal comes out of Flush.
    // In the next row the first piece reaches the threshold and Take itself fails.
    QTest::newRow("a descriptor that refuses, at the flush") << QList<int>{100} << false << qint64(0) << true;
    QTest::newRow("a descriptor that refuses, midway") << QList<int>{k, 100} << false << qint64(0) << true;
}

void TestPageFetch::fileSinkWrites()
{
    QFETCH(QList<int>, pieces);
    QFETCH(bool, writable);
    QFETCH(qint64, beforeFlush);
    QFETCH(bool, failed);
    const QString path = m_tmp->filePath(QStringLiteral("sink.flv"));
    QFile::remove(path);
    // Creates the empty file first, since the open below has no create flag and would otherwise
    // fail before the sink is tried.
    QFile(path).open(QIODevice::WriteOnly);
    // Writing to a descriptor that was opened for reading fails, which gives a write error without
    // a full disk.
    const int fd = ::open(QFile::encodeName(path).constData(), writable ? O_WRONLY : O_RDONLY);
    QVERIFY(fd >= 0);
    qint64 total = 0;
    QString error;
    bool ok = true;
    {
        // The braces end the sink before its descriptor is closed.
        FileSink file(fd);
        for (int n : pieces) {
            const QByteArray piece(n, 'v');
            // Take stands to the left of the &&, so it is still called after an earlier failure.
            // The other way round the remaining pieces would be skipped.
            ok = file.Take(piece.constData(), size_t(n), error) && ok;
            total += n;
        }
        // Read before Flush, so bytes still held in the sink do not show in the file's size.
        QCOMPARE(QFileInfo(path).size(), beforeFlush);
        ok = file.Flush(error) && ok;
    }
    ::close(fd);
    QCOMPARE(!ok, failed);
    QCOMPARE(error.startsWith(u"Can't write the download: "), failed);
    QCOMPARE(QFileInfo(path).size(), failed ? 0 : total);
}

// One client makes five requests in a row, because the cookie is to travel from the first answer
// to the later ones. The request list is read once before the refusal, so its count does not
// include that.
void TestPageFetch::clientSendsSettingsAndKeepsCookies()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setPage("<html>page</html>");
    site.setVideo(m_flv);
    // A proxy named in the environment is not used.
    qputenv("http_proxy", "http://127.0.0.1:9");
    // Both spellings are set, as programs differ in which one they read. They are removed straight
    // after the request, because the environment belongs to the whole process and later tests
    // would inherit them.
    qputenv("HTTP_PROXY", "http://127.0.0.1:9");
    HttpClient client;
    client.ApplySettings();
    const QString page = client.GetText(site.watchUrl());
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QCOMPARE(page, QStringLiteral("<html>page</html>"));
    // Without a charset a byte is a character.
    site.setPage("caf\xc3\xa9", "text/html");
    QCOMPARE(client.GetText(site.watchUrl()), QStringLiteral("caf\u00c3\u00a9"));
    site.setPage("caf\xc3\xa9", "text/html; charset=UTF-8");
    QCOMPARE(client.GetText(site.watchUrl()), QStringLiteral("caf\u00e9"));

    const QString path = m_tmp->filePath(QStringLiteral("video.flv"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    client.GetToFile(site.base() + QStringLiteral("/get_video?video_id=abcdefghijk&t=TOKENabcdefgh"), fd);
    ::close(fd);
    QFile video(path);
    QVERIFY(video.open(QIODevice::ReadOnly));
    QVERIFY(video.readAll() == m_flv);

    const QList<VideoSite::Request> requests = site.requests();
    QCOMPARE(requests.size(), 5); // three pages, the download address, its redirect
    QVERIFY(requests.at(4).target.startsWith("/videoplayback/"));
    // The redirect is among these, so the headers must be sent again with the request that follows
    // it and not just with the first.
    for (const VideoSite::Request &r : requests) {
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.version, QByteArray("HTTP/1.1"));
        QCOMPARE(r.header("Accept"), QByteArray("*/*"));
        QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)"));
        QCOMPARE(r.header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }
    // A null value means that the header was not sent. The first request can't have a cookie yet,
    // as the site hands it out with its answer.
    QVERIFY(requests.at(0).header("Cookie").isNull());
    QVERIFY(requests.at(3).header("Cookie").contains(VideoSite::cookie()));
    QVERIFY(requests.at(4).header("Cookie").contains(VideoSite::cookie()));

    // A refusal leaves nothing of its body in the file.
    site.setDownloadStatus(403);
    // The file is emptied on opening, so its size of 0 afterwards shows that no byte of the 403
    // answer was written.
    const int fd2 = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    QVERIFY_THROWS_EXCEPTION(HttpError, client.GetToFile(site.base() + QStringLiteral("/get_video?x"), fd2));
    ::close(fd2);
    QCOMPARE(QFileInfo(path).size(), 0);
}

// Records connection reports and body starts in one list, since their order matters. The body's
// progress is kept apart, because the number of OnWork calls depends on how the bytes arrive.
void TestPageFetch::clientReportsConnections()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setPage(QByteArray(3000, 'x'));
    HttpClient client;
    client.ApplySettings();
    QStringList events;
    client.OnStatus = [&](HttpStatus s, const QString &detail) { events << Described(s, detail); };
    client.OnWorkBegin = [&](std::int64_t n) { events << QStringLiteral("begin %1").arg(n); };
    std::int64_t last = 0;
    // The count is a running total that must grow with each call, so `last` has to go back to 0
    // before each request. A failed check leaves just this lambda, but the test is still marked as
    // failed.
    client.OnWork = [&](std::int64_t n) {
        QVERIFY(n > last);
        last = n;
    };

    client.GetText(site.watchUrl());
    // No "Resolving" report comes first, because the site's address is already numeric.
    QCOMPARE(events, (QStringList{"Connecting to 127.0.0.1.", "Connected.", "begin 3000"}));
    QCOMPARE(last, 3000);

    // The connection stays open and is used again without a word.
    events.clear();
    last = 0;
    client.GetText(site.watchUrl());
    QCOMPARE(events, QStringList{"begin 3000"});

    // A site that closes after its answer: the close is reported, and the
    // next request connects anew.
    site.setKeepAlive(false);
    events.clear();
    last = 0;
    client.GetText(site.watchUrl());
    // There is no "Connecting" here: the request still goes over the connection left open by the
    // one before, and only its answer brings the close.
    QCOMPARE(events, (QStringList{"begin 3000", "Disconnecting.", "Disconnected."}));
    events.clear();
    last = 0;
    client.GetText(site.watchUrl());
    QCOMPARE(events, (QStringList{"Connecting to 127.0.0.1.", "Connected.", "begin 3000", "Disconnecting.",
                                  "Disconnected."}));
}

void TestPageFetch::clientReportsChunkedBody()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setVideoKeys("abcdefghijk", "TOKENabcdefgh");
    site.setVideo(m_flv);
    site.setBody(VideoSite::Body::Chunked);
    HttpClient client;
    client.ApplySettings();
    QStringList events;
    std::int64_t last = 0;
    client.OnStatus = [&](HttpStatus s, const QString &detail) { events << Described(s, detail); };
    client.OnWorkBegin = [&](std::int64_t n) { events << QStringLiteral("begin %1").arg(n); };
    client.OnWork = [&](std::int64_t n) { last = n; };
    // The events of this page are cleared, but its connection stays open, which is why the
    // expected list further down has no "Connecting".
    client.GetText(site.watchUrl()); // for the cookie
    events.clear();
    const QString path = m_tmp->filePath(QStringLiteral("video.flv"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    client.GetToFile(site.base() + QStringLiteral("/get_video?video_id=abcdefghijk&t=TOKENabcdefgh"), fd);
    ::close(fd);
    // The body's length is unknown under chunked coding, so the start reports -1. The redirect on
    // the way adds no start of its own.
    QCOMPARE(events, (QStringList{"Chunk Started", "begin -1"}));
    // The total counts the video's bytes without the sizes and line ends that the chunks add
    // around them.
    QCOMPARE(last, std::int64_t(m_flv.size()));
    QCOMPARE(QFileInfo(path).size(), qint64(m_flv.size()));
}

void TestPageFetch::clientResolvesNames()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setPage("<html>page</html>");
    HttpClient client;
    client.ApplySettings();
    QStringList events;
    client.OnStatus = [&](HttpStatus s, const QString &detail) { events << Described(s, detail); };
    // Uses a name in place of the numeric address that watchUrl gives, so that the client has
    // something to resolve.
    const QString url = QStringLiteral("http://localhost:%1/watch?v=abc").arg(site.port());
    QCOMPARE(client.GetText(url), QStringLiteral("<html>page</html>"));
    QVERIFY2(!events.isEmpty() && events.first() == u"Resolving hostname localhost.",
             qPrintable(events.join('|')));
    // Looked for anywhere in the list, because a machine may also know localhost by an IPv6
    // address and the client may report an attempt there first.
    QVERIFY2(events.contains(QStringLiteral("Connecting to 127.0.0.1.")), qPrintable(events.join('|')));
    QVERIFY2(events.contains(QStringLiteral("Connected.")), qPrintable(events.join('|')));
}

// GetToFile returns when the transfer is over, yet the event loop must run meanwhile, or a window
// could neither repaint nor take a key during a download.
void TestPageFetch::clientWaitsInEventLoop()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setVideo(m_flv);
    site.setBody(VideoSite::Body::Pause);
    site.setPauseMs(600);
    HttpClient client;
    client.ApplySettings();
    client.GetText(site.watchUrl()); // for the cookie
    // While the body keeps silent, the thread's own timers go on.
    int turnsInTransfer = 0;
    QTimer other;
    // Counts only ticks that fall into the transfer. A pause of 600 ms has room for about 60 ticks
    // of 10 ms; asking for 20 leaves slack for a busy machine.
    QObject::connect(&other, &QTimer::timeout, [&] { turnsInTransfer += client.InTransfer() ? 1 : 0; });
    other.start(10);
    const QString path = m_tmp->filePath(QStringLiteral("video.flv"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    client.GetToFile(site.base() + QStringLiteral("/get_video?video_id=abcdefghijk&t=TOKENabcdefgh"), fd);
    ::close(fd);
    other.stop();
    QVERIFY2(turnsInTransfer >= 20, qPrintable(QString::number(turnsInTransfer)));
    QVERIFY(!client.InTransfer());
    QCOMPARE(QFileInfo(path).size(), qint64(m_flv.size()));

    // OnWait keeps its turns through a stall, and an error it raises ends the
    // transfer and comes out of the GET.
    int waits = 0;
    // Throws on its third turn. The count must still be 3 afterwards, which shows that the handler
    // was not called again once its error had ended the transfer.
    client.OnWait = [&] {
        if (++waits == 3)
            throw std::runtime_error("enough");
    };
    // This body doesn't finish by itself, so the exception is what has to end the call.
    site.setBody(VideoSite::Body::Stall);
    const int fd2 = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error,
        client.GetToFile(site.base() + QStringLiteral("/get_video?video_id=abcdefghijk&t=TOKENabcdefgh"),
                         fd2));
    ::close(fd2);
    QCOMPARE(waits, 3);
    QVERIFY(!client.InTransfer());
}

void TestPageFetch::clientStartsWithoutWaiting()
{
    VideoSite site;
    QVERIFY(site.start());
    site.setVideo(m_flv);
    site.setPage("<html>page</html>", "text/html; charset=UTF-8");
    HttpClient client;
    client.ApplySettings();
    // The page: the call returns at once, its end comes from the event loop.
    bool pageDone = false;
    QString page;
    // The handler must not run inside the call: right after it the transfer is under way and
    // pageDone is still false. The answer's cookie stays with the client for the video requests
    // that follow.
    client.StartGetText(site.watchUrl(), [&](const QString &text, const HttpResult &result) {
        QVERIFY2(result.ok, qPrintable(result.error));
        page = text;
        pageDone = true;
    });
    QVERIFY(client.InTransfer());
    QVERIFY(!pageDone);
    QTRY_VERIFY_WITH_TIMEOUT(pageDone, 5000);
    QCOMPARE(page, QStringLiteral("<html>page</html>"));
    QVERIFY(!client.InTransfer());

    // The video into a file, whole.
    const QString path = m_tmp->filePath(QStringLiteral("video.flv"));
    const QString video = site.base() + QStringLiteral("/get_video?video_id=abcdefghijk&t=TOKENabcdefgh");
    int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    // Counts the endings and does not just note that one came, so that a second report for the
    // same transfer would be seen.
    int ends = 0;
    HttpResult ended;
    const auto keep = [&](const HttpResult &result) {
        ended = result;
        ++ends;
    };
    client.StartGetToFile(video, fd, keep);
    // The descriptor stays with the caller and must be open until the end has been reported, so it
    // is closed after this wait and not after the start.
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 5000);
    ::close(fd);
    QVERIFY2(ended.ok, qPrintable(ended.error));
    QCOMPARE(QFileInfo(path).size(), qint64(m_flv.size()));

    // A refusal comes as the blocking form's error would, with its status.
    site.setDownloadStatus(403);
    fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    client.StartGetToFile(video, fd, keep);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 2, 5000);
    ::close(fd);
    QVERIFY(!ended.ok);
    QCOMPARE(ended.status, 403L);
    QVERIFY2(ended.error.endsWith(u"403"), qPrintable(ended.error));
    // byHandler separates an error thrown by one of the client's event handlers from a failure of
    // the transfer itself. A refusal by the site is the second kind.
    QVERIFY(!ended.byHandler);

    // Cancelled while the body keeps silent: its end runs before Cancel
    // returns, with an error, and never again.
    site.setDownloadStatus(0);
    site.setBody(VideoSite::Body::Stall);
    fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    // Cleared so that the checks below can't pass on what the refused download left in it.
    ended = {};
    client.StartGetToFile(video, fd, keep);
    QTest::qWait(200);
    QCOMPARE(ends, 2);
    // No event loop runs between this call and the count below, so the end must have been reported
    // from within Cancel.
    client.Cancel();
    QCOMPARE(ends, 3);
    QVERIFY(!ended.ok);
    QCOMPARE(ended.error, QStringLiteral("The transfer was cancelled"));
    QVERIFY(!client.InTransfer());
    // A report still waiting in the event loop would arrive in this time and raise the count to 4.
    QTest::qWait(200);
    QCOMPARE(ends, 3);
    ::close(fd);

    // An error an event handler raises ends the transfer; the end says so, with its text.
    fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    int waits = 0;
    client.OnWait = [&] {
        if (++waits == 2)
            throw std::runtime_error("enough");
    };
    client.StartGetToFile(video, fd, keep);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 4, 5000);
    ::close(fd);
    // Removed so that the handler, which refers to a local counter, is not called any more.
    client.OnWait = nullptr;
    QVERIFY(!ended.ok);
    QVERIFY(ended.byHandler);
    QCOMPARE(ended.error, QStringLiteral("enough"));
    QCOMPARE(waits, 2);
    QVERIFY(!client.InTransfer());
}

// ---- the window's handlers ----

void TestPageFetch::statusHandler_data()
{
    // The rows with an empty `shown` are the events that the window passes over: the line must
    // keep the text it had.
    QTest::addColumn<HttpStatus>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown"); // empty: the line keeps its text
    QTest::newRow("resolving") << HttpStatus::Resolving << "www.videosite.test"
                               << "Resolving hostname www.videosite.test.";
    QTest::newRow("connecting") << HttpStatus::Connecting << "127.0.0.1"
                                << "Connecting to 127.0.0.1.";
    QTest::newRow("connected") << HttpStatus::Connected << ""
                               << "Connected.";
    QTest::newRow("disconnecting") << HttpStatus::Disconnecting << ""
                                   << "";
    QTest::newRow("disconnected") << HttpStatus::Disconnected << ""
                                  << "";
    QTest::newRow("chunk started") << HttpStatus::ChunkStarted << ""
                                   << "";
}

// Calls the form's handler directly, without a transfer. Path and line are set anew in each row,
// since the window is shared with the rows before.
void TestPageFetch::statusHandler()
{
    QFETCH(HttpStatus, status);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    TestWindow &w = RowsWindow();
    w->FSourcePath = QStringLiteral("http://www.videosite.test/watch?v=abc");
    // A known text to start from, so that "unchanged" can be told from "cleared".
    w->SetStatusLine(QStringLiteral("before"));
    w->IdHTTPStatus(status, detail);
    QCOMPARE(w->StatusLine(),
             !shown.isEmpty()
                 ? QStringLiteral("Downloading \"http://www.videosite.test/watch?v=abc\": ") + shown
                 : QStringLiteral("before"));
}

// Both numbers are cut to whole KiB before the division: 2048000 is 2000 KiB and 1024000 is 1000
// KiB, which gives 50%. A declared length below 1024 becomes 0 KiB, and then no percentage is
// shown.
void TestPageFetch::workPercentage_data()
{
    QTest::addColumn<qint64>("declared");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("shown"); // "before" when the line keeps its text
    QTest::addColumn<uint>("contentLength");
    QTest::newRow("half") << qint64(2048000) << qint64(1024000) << "Read 50%" << 2048000u;
    QTest::newRow("under a kilobyte") << qint64(2048000) << qint64(1023) << "Read 0%" << 2048000u;
    QTest::newRow("all") << qint64(2048000) << qint64(2048000) << "Read 100%" << 2048000u;
    // A missing length of -1 is kept in 32 unsigned bits as 4294967295, that is 4194303 KiB. This
    // count is one byte short of 41944 KiB and is cut to 41943, which stays below 1%. Dividing the
    // bytes directly would already give 1%.
    QTest::newRow("no length, just under 1%")
        << qint64(-1) << qint64(41944 * 1024 - 1) << "Read 0%" << 4294967295u;
    // One byte more makes 41944 KiB, and 4194400 / 4194303 is 1 in whole numbers.
    QTest::newRow("no length, 1%") << qint64(-1) << qint64(41944 * 1024) << "Read 1%" << 4294967295u;
    QTest::newRow("below 1024 declared") << qint64(1023) << qint64(1023) << "before" << 1023u;
    QTest::newRow("nothing declared yet") << qint64(0) << qint64(5000) << "before" << 0u;
}

void TestPageFetch::workPercentage()
{
    QFETCH(qint64, declared);
    QFETCH(qint64, count);
    QFETCH(QString, shown);
    TestWindow &w = RowsWindow();
    w->FSourcePath = QStringLiteral("P");
    w->SetStatusLine(QStringLiteral("before"));
    // The start of the body stores the length that the next call divides by, so this order must be
    // kept.
    w->IdHTTPWorkBegin(declared);
    QTEST(uint(w->FContentLength), "contentLength");
    QCOMPARE(w->StatusLine(), QStringLiteral("before")); // the start of a body shows nothing
    w->IdHTTPWork(count);
    QCOMPARE(w->StatusLine(), shown == u"before" ? shown : QStringLiteral("Downloading \"P\": ") + shown);
}

// ---- page jobs through the window ----

void TestPageFetch::pageJobEndToEnd()
{
    auto s = MakeSetup();
    QVERIFY(s);
    // Slows the video down so that it arrives in many parts, and more than four different
    // percentages can be shown.
    s->site.setPieceDelayMs(25);
    StatusRecorder status(s->w->form.get());
    const QString address = s->site.watchUrl();
    // The row's states as they come: the video's length was announced.
    QStringList rowStates;
    // Follows the row through its model, since the states pass while RunBatch is still running.
    // The state is read from the tool tip of column 1, and repeats in a row are dropped.
    QObject::connect(s->w->form->ListView->model(), &QAbstractItemModel::dataChanged, s->w->form.get(), [&] {
        const QString state = s->w->form->ListView->topLevelItem(0)->toolTip(1);
        if (rowStates.isEmpty() || rowStates.last() != state)
            rowStates << state;
    });
    RunPageJob(*s, address);
    if (QTest::currentTestFailed())
        return;
    TConvertForm &form = *s->w->form;
    // An index above 2 means that at least one entry stands between "downloading" and
    // "converting". A missing "converting" gives -1 and fails the same check.
    const qsizetype converted = rowStates.indexOf(QStringLiteral("converting"));
    // Each state arrives whole, in one change.
    QVERIFY2(converted > 2 && rowStates.mid(0, 2) == QStringList({"waiting", "downloading"}),
             qPrintable(rowStates.join(u'|')));
    QCOMPARE(rowStates.at(converted - 1), QStringLiteral("downloading 100 %"));
    // A job that succeeded ends with an empty state; the result path tells about it instead.
    QCOMPARE(rowStates.last(), QString());

    const QString mp3 = s->out.filePath(QStringLiteral("Sine Song.mp3"));
    QCOMPARE(s->prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
    QCOMPARE(form.RowResult(0), mp3);
    QVERIFY(QFileInfo(mp3).size() > 0);
    QCOMPARE(TempFiles(), QStringList()); // the downloaded video is gone
    QCOMPARE(form.FVideoId, QStringLiteral("abcdefghijk"));
    QCOMPARE(form.FVideoToken, QStringLiteral("TOKENabcdefgh"));
    QCOMPARE(form.FVideoTitle, QStringLiteral("Sine Song"));
    QCOMPARE(form.FVideoUrl,
             s->site.base() + QStringLiteral("/get_video?video_id=abcdefghijk&t=TOKENabcdefgh"));
    // The page and the video both set this length. The video came last, so its size is what
    // remains.
    QCOMPARE(form.FContentLength, std::uint32_t(m_flv.size()));
    QCOMPARE(form.StatusLine(), QString());

    // The status line's story: the download text (busy mode emptied the line
    // before), the client's reports, the page whole at once, the video's
    // percentages, then the decoder.
    const QString dl = QStringLiteral("Downloading ") + Quoted(address);
    const QStringList &t = status.texts;
    const QString story = t.join(u'\n');
    // The first text of the job is the anchor. The entries before it depend on what the window
    // showed while the batch was starting.
    const qsizetype start = t.indexOf(dl + QStringLiteral(" ..."));
    QVERIFY2(start >= 0, qPrintable(story));
    // With start at 0 this asks for index -1, and value() then returns "none" and fails the
    // comparison, where at() would be out of range.
    QCOMPARE(t.value(start - 1, QStringLiteral("none")), QString());
    // The small page arrives in one go, so its first percentage is already 100.
    QCOMPARE(t.mid(start, 4), (QStringList{dl + " ...", dl + ": Connecting to 127.0.0.1.",
                                           dl + ": Connected.", dl + ": Read 100%"}));
    const qsizetype converting =
        t.indexOf(QStringLiteral("Converting ") + Quoted(address) + QStringLiteral(" ..."));
    QVERIFY2(converting > start + 4, qPrintable(story));
    const QRegularExpression read(QStringLiteral("^%1: Read (\\d+)%$").arg(QRegularExpression::escape(dl)));
    QList<int> percents;
    // Between the page's last text and the decoder's first, only percentages may appear. A second
    // "Connecting" would fail here, so this also checks that the video comes over the page's
    // connection.
    for (qsizetype i = start + 4; i < converting; ++i) {
        const QRegularExpressionMatch m = read.match(t.at(i));
        QVERIFY2(m.hasMatch(), qPrintable(story));
        percents << m.captured(1).toInt();
    }
    // The video: from 0 up to 100, in several steps.
    QVERIFY2(percents.size() > 4, qPrintable(story));
    // The page had left the line at 100%, so the 0 shows that the count starts again for the
    // video.
    QCOMPARE(percents.first(), 0);
    QCOMPARE(percents.last(), 100);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QVERIFY(!story.contains(QStringLiteral("Disconnect")) && !story.contains(QStringLiteral("Chunk")));
}

void TestPageFetch::pageJobVariants_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("title");
    // The body kind travels as an int and is turned back into the enumeration in the test.
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<QString>("mp3");
    QTest::addColumn<QString>("tempName");
    using B = VideoSite::Body;
    QTest::newRow("chunked body") << QByteArray("abcdefghijk") << QByteArray("Sine Song") << int(B::Chunked)
                                  << true << "Sine Song.mp3"
                                  << "abcdefghijk.flv";
    // A body with neither a length nor chunks has no end but the close of the connection, hence
    // keepAlive is false in this row.
    QTest::newRow("body ended by close") << QByteArray("abcdefghijk") << QByteArray("Sine Song")
                                         << int(B::Unframed) << false << "Sine Song.mp3"
                                         << "abcdefghijk.flv";
    // Each of the characters / : * ? | becomes an underscore, while the dot stays, so
    // "a/b:c*d?e|f.g" gives "a_b_c_d_e_f.g" before the extension.
    QTest::newRow("forbidden characters in the title")
        << QByteArray("abcdefghijk") << QByteArray("a/b:c*d?e|f.g") << int(B::Declared) << true
        << "a_b_c_d_e_f.g.mp3"
        << "abcdefghijk.flv";
    // The blank is trimmed away and leaves an empty title. The job still succeeds, with a file
    // name that is just the extension.
    QTest::newRow("empty title") << QByteArray("abcdefghijk") << QByteArray(" ") << int(B::Declared) << true
                                 << ".mp3"
                                 << "abcdefghijk.flv";
    // The temporary name must not turn into a path, so the slash and the backslash are both
    // replaced. The download address keeps them, as the last check of the test shows.
    QTest::newRow("id with a slash") << QByteArray("abc/def\\ghij") << QByteArray("Sine Song")
                                     << int(B::Declared) << true << "Sine Song.mp3"
                                     << "abc_def_ghij.flv";
}

void TestPageFetch::pageJobVariants()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, title);
    QFETCH(int, body);
    QFETCH(bool, keepAlive);
    QFETCH(QString, mp3);
    QFETCH(QString, tempName);
    auto s = MakeSetup();
    QVERIFY(s);
    // Page and site get the row's id together; MakeSetup has filled both with its own.
    s->site.setPage(WatchPage(id, "TOKENabcdefgh", title));
    s->site.setVideoKeys(id, "TOKENabcdefgh");
    s->site.setBody(VideoSite::Body(body));
    s->site.setKeepAlive(keepAlive);
    RunPageJob(*s, s->site.watchUrl());
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(s->prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
    QCOMPARE(s->w->form->RowResult(0), s->out.filePath(mp3));
    QVERIFY(QFileInfo(s->out.filePath(mp3)).size() > 0);
    // The form keeps the path after the file is gone, so the name that was used can still be
    // checked here.
    QCOMPARE(s->w->form->FTempVideoPath, m_tmp->filePath(tempName));
    QCOMPARE(TempFiles(), QStringList());
    // The download address carries the id as found.
    QCOMPARE(s->w->form->FVideoUrl, s->site.base() + QStringLiteral("/get_video?video_id=")
                                        + QString::fromLatin1(id) + "&t=TOKENabcdefgh");
}

// Three messages cover the failures: the page could not be read, it lacked the id or the token, or
// the video did not arrive. The row's reason is finer and adds the HTTP status when the download
// was refused.
void TestPageFetch::pageJobFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // before the quoted page address
    QTest::addColumn<QString>("reason"); // in the row
    const QString read = QStringLiteral("Can't read Youtube webpage ");
    const QString data = QStringLiteral("Can't read Youtube video data ");
    const QString analysis = QStringLiteral("Can't analysis Youtube webpage ");
    QTest::newRow("page not found") << "404" << read << "page not read";
    QTest::newRow("page over 16 MiB") << "huge" << read << "page not read";
    QTest::newRow("connection refused") << "refused" << read << "page not read";
    QTest::newRow("no id") << "no id" << data << "no video data in the page";
    QTest::newRow("no token") << "no token" << data << "no video data in the page";
    QTest::newRow("download refused") << "403" << analysis << "download failed (HTTP 403)";
    QTest::newRow("download cut short") << "cut" << analysis << "download failed";
    // One stall in real time; the stall rules' table has the rest, the
    // site's trickle among them.
    QTest::newRow("download stalls") << "stall" << analysis << "download failed";
}

void TestPageFetch::pageJobFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    // Only the stall row gets the limit of 1 s. The others keep 60 s, so that a slow machine can't
    // turn their fault into a stall.
    auto s = MakeSetup(fault == u"stall" ? 1 : 60);
    QVERIFY(s);
    // Taken before the faults are set up, because one of them stops the site.
    QString address = s->site.watchUrl();
    if (fault == u"404") {
        s->site.setPage("<html>gone</html>", "text/html", 404);
    } else if (fault == u"huge") {
        // The filler alone is as large as the limit of 16 MiB, so the page in front of it takes
        // the total over.
        s->site.setPage(WatchPage("abcdefghijk", "TOKENabcdefgh", "Sine Song") + QByteArray(16 << 20, ' '));
    } else if (fault == u"refused") {
        s->site.stop(); // nothing listens at the site's port any more
    } else if (fault == u"no id") {
        // The token is there in a form the scan finds, so the missing id is the one fault. The
        // next branch does the same with the token.
        s->site.setPage("<title>YouTube - Song</title>\nfullscreenUrl&t=TOKENabcdefgh&");
    } else if (fault == u"no token") {
        s->site.setPage("<title>YouTube - Song</title>\n\"video_id\": \"abcdefghijk\",");
    } else if (fault == u"403") {
        s->site.setDownloadStatus(403);
    } else if (fault == u"cut") {
        s->site.setBody(VideoSite::Body::CutShort);
    } else if (fault == u"stall") {
        s->site.setBody(VideoSite::Body::Stall);
    }
    RunPageJob(*s, address);
    if (QTest::currentTestFailed())
        return;

    TConvertForm &form = *s->w->form;
    QCOMPARE(s->prompts.messages(), QStringList{message + Quoted(address) + u'.'});
    QVERIFY(form.IsIdle());
    QVERIFY(!form.Timer->isActive());
    // The index stays on the failed row, because a page that fails ends the batch at that point. A
    // batch that has run to its end leaves -1, as noFreeOutputNameGoesOn checks.
    QCOMPARE(form.FJobIndex, 0);
    QCOMPARE(form.RowResult(0), QString());
    QCOMPARE(form.StatusLine(), QString());
    QCOMPARE(form.FSourcePath, address);
    // The row says which step failed, to the pointer and to a screen reader.
    const QTreeWidgetItem *row = form.ListView->topLevelItem(0);
    QCOMPARE(row->toolTip(1), "failed: " + reason);
    QCOMPARE(row->data(1, Qt::AccessibleDescriptionRole).toString(), "failed: " + reason);
    // The state is not written as text into the column; tool tip and accessible description carry
    // it.
    QCOMPARE(row->text(1), QString());
    // A download is never resumed: whatever arrived goes with the failed job.
    QCOMPARE(TempFiles(), QStringList());
}

// A failed page job ends the batch. The finished job before it keeps its result, and the job
// behind it is marked as not started.
void TestPageFetch::secondPageFailsFirstResultKept()
{
    auto s = MakeSetup();
    QVERIFY(s);
    s->site.setPage("<html>gone</html>", "text/html", 404);
    const QString flv = m_work.filePath(QStringLiteral("clip.flv"));
    AddFile(*s->w, s->prompts, flv);
    const QString address = s->site.watchUrl();
    AddPage(*s->w, address);
    const QString after = m_work.filePath(QStringLiteral("after.flv"));
    // The folder lasts for the whole run and QFile::copy does not overwrite, so a copy from an
    // earlier run of the test has to go first.
    QFile::remove(after);
    QVERIFY(QFile::copy(flv, after));
    AddFile(*s->w, s->prompts, after);
    QCOMPARE(s->w->form->RowCount(), 3);
    // Drops anything recorded while the jobs were added, so that the comparison below sees the
    // batch alone.
    s->prompts.clear();
    QVERIFY(RunBatch(*s->w, s->prompts, s->out.path(), 30000));

    TConvertForm &form = *s->w->form;
    QCOMPARE(s->prompts.messages(), QStringList{"Can't read Youtube webpage " + Quoted(address) + "."});
    QCOMPARE(form.RowResult(0), s->out.filePath(QStringLiteral("clip.mp3")));
    QCOMPARE(form.RowResult(1), QString());
    QCOMPARE(form.RowResult(2), QString());
    // The page job ended the batch: the job after it never ran.
    QStringList states;
    for (int row = 0; row < 3; ++row)
        states << form.ListView->topLevelItem(row)->toolTip(1);
    QCOMPARE(states, QStringList({"", "failed: page not read", "not started"}));
    QCOMPARE(form.FJobIndex, 1);
    QVERIFY(!form.Timer->isActive());
}

void TestPageFetch::quietPageFailure()
{
    auto s = MakeSetup();
    QVERIFY(s);
    s->site.setPage("<html>gone</html>", "text/html", 404);
    const QString bad = m_work.filePath(QStringLiteral("bad.flv"));
    // Bytes that are no video, so the file job fails first and brings up the box with the tick.
    Touch(bad, QByteArray(4096, 'x'));
    AddFile(*s->w, s->prompts, bad);
    const QString address = s->site.watchUrl();
    AddPage(*s->w, address);
    s->prompts.clear();
    // The user ticks "Don't show further errors" on the file job's box.
    s->prompts.ticks.enqueue(true);
    QVERIFY(RunBatch(*s->w, s->prompts, s->out.path(), 30000));

    // The page job still ends the batch, but without a box of its own: it is
    // in the list at the batch's end.
    QCOMPARE(s->prompts.messages(),
             QStringList({"Can't convert " + Quoted(bad) + ".",
                          "These jobs could not be converted:\n\n" + Quoted(address) + ": page not read"}));
    // The summary is the last box, and it is shown as an error. It lists the page alone, as the
    // file job has already had a box of its own.
    QCOMPARE(s->prompts.shown.last().kind, QStringLiteral("error"));
    QCOMPARE(s->w->form->ListView->topLevelItem(1)->toolTip(1), QStringLiteral("failed: page not read"));
    QCOMPARE(TempFiles(), QStringList());
}

void TestPageFetch::plantedLinkNotFollowed()
{
    auto s = MakeSetup();
    QVERIFY(s);
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("precious"));
    QFile t(target);
    // A file that a planted link points at; it must come through untouched.
    Touch(target, "keep me");
    // The link stands at the name the download would use, which is the id with ".flv". The
    // download has to go to another name and leave the link in place.
    const QString link = m_tmp->filePath(QStringLiteral("abcdefghijk.flv"));
    QVERIFY(QFile::link(target, link));

    RunPageJob(*s, s->site.watchUrl());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(s->prompts.messages(), QStringList{"Success conversion, MP3 files save in output folder."});
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), QByteArray("keep me"));
    // The link must be the same as before, neither replaced by the video nor pointed elsewhere.
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(TempFiles(), QStringList{"abcdefghijk.flv"}); // only the link is left
}

// A missing output name fails the one job and not the batch, unlike a page that can't be read: the
// file job behind it is still converted.
void TestPageFetch::noFreeOutputNameGoesOn()
{
    auto s = MakeSetup(60, 3);
    QVERIFY(s);
    // Every name the title could have is taken.
    const QByteArray dir = QFile::encodeName(s->out.path());
    // With a highest number of 3 there are four names: the plain one and those with (1), (2) and
    // (3). Empty files are enough to occupy them.
    for (int n = 0; n <= 3; ++n) {
        const QByteArray name =
            dir + (n == 0 ? QByteArray("/Sine Song.mp3") : "/Sine Song(" + QByteArray::number(n) + ").mp3");
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const QString address = s->site.watchUrl();
    AddPage(*s->w, address);
    const QString flv = m_work.filePath(QStringLiteral("clip.flv"));
    AddFile(*s->w, s->prompts, flv);
    s->prompts.clear();
    QVERIFY(RunBatch(*s->w, s->prompts, s->out.path(), 30000));

    TConvertForm &form = *s->w->form;
    // The message names the downloaded file and not the page's address, since the failure comes
    // after the download.
    const QString temp = m_tmp->filePath(QStringLiteral("abcdefghijk.flv"));
    // The batch had a failure, so it does not end as a success.
    QCOMPARE(s->prompts.messages(), QStringList{"Can't convert " + Quoted(temp) + "."});
    QCOMPARE(form.RowResult(0), QString());
    QCOMPARE(form.RowResult(1), s->out.filePath(QStringLiteral("clip.mp3")));
    QCOMPARE(form.FJobIndex, -1);
    QCOMPARE(TempFiles(), QStringList());
}

void TestPageFetch::decoderFailureRemovesVideo()
{
    auto s = MakeSetup();
    QVERIFY(s);
    // The download itself succeeds; the failure comes from the decoder, which must leave neither
    // the video nor a partial result behind.
    s->site.setVideo(QByteArray(8192, 'x')); // no video the decoder can read
    RunPageJob(*s, s->site.watchUrl());
    if (QTest::currentTestFailed())
        return;
    const QString temp = m_tmp->filePath(QStringLiteral("abcdefghijk.flv"));
    QCOMPARE(s->prompts.messages(), QStringList{"Can't convert " + Quoted(temp) + "."});
    QCOMPARE(s->w->form->RowResult(0), QString());
    QCOMPARE(TempFiles(), QStringList());
    QCOMPARE(Entries(s->out.path()), QStringList());
}

void TestPageFetch::decoderCannotStartRemovesVideo()
{
    auto s = MakeSetup();
    QVERIFY(s);
    // A decoder that passes the check but cannot be run.
    QTemporaryDir bin;
    const QString decoder = WriteFakeDecoder(bin.path(), "printf 'mp3' > \"$6\"");
    // Without the execute permission the file exists but can't be started. That is a different
    // failure from a decoder that runs and reports an error, and it has its own message.
    QVERIFY(QFile(decoder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    TSettings settings = FakeDecoderSettings(bin.path());
    // These settings are made afresh, so they need the site's address again; the ones from
    // MakeSetup went with the first window.
    settings.SiteBase = s->site.base();
    // Assigning the new window directly would build it while the old one still existed, so the old
    // one is dropped in a statement of its own.
    s->w.reset(); // one window at a time: they share the page address dialog
    s->w = std::make_unique<TestWindow>(settings);
    RunPageJob(*s, s->site.watchUrl());
    if (QTest::currentTestFailed())
        return;

    TConvertForm &form = *s->w->form;
    QCOMPARE(s->prompts.messages(), QStringList{"Can't convert audio."});
    QCOMPARE(form.RowResult(0), QString());
    QVERIFY(form.IsIdle());
    QVERIFY(!form.Timer->isActive());
    QCOMPARE(form.FTempVideoPath, m_tmp->filePath(QStringLiteral("abcdefghijk.flv")));
    QCOMPARE(TempFiles(), QStringList());
    QCOMPARE(Entries(s->out.path()), QStringList());
}

void TestPageFetch::stopDuringStalledDownload_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes stops the stalled download") << true;
    QTest::newRow("No lets the download go on") << false;
}

void TestPageFetch::stopDuringStalledDownload()
{
    QFETCH(bool, yes);
    // Only the stop can end a 30 s stall within the wait below; after No the
    // site's silence ends and the video comes.
    auto s = MakeSetup(30);
    QVERIFY(s);
    // With Yes nothing but the stop may end the download, so the body stalls for good. With No it
    // must be able to finish, so it is merely silent for 300 ms.
    s->site.setBody(yes ? VideoSite::Body::Stall : VideoSite::Body::Pause);
    s->site.setPauseMs(300);
    TConvertForm *form = s->w->form.get();
    const QString address = s->site.watchUrl();
    AddPage(*s->w, address);
    // The reply is queued before the batch runs, because the question is asked from inside
    // RunBatch.
    s->prompts.replies.enqueue(yes);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form, 2000));

    // The user presses Esc while the video's body keeps silent: the window
    // must take the key while the download is under way.
    bool pressedWhileBusy = false;
    QTimer press;
    EscOnceVideoAsked(press, form, s->site, pressedWhileBusy);
    QVERIFY(RunBatch(*s->w, s->prompts, s->out.path(), 10000));

    QVERIFY(pressedWhileBusy);
    // Exactly one question: the key must not be handled twice, nor the question come back after
    // No.
    const auto questions = std::count_if(s->prompts.shown.begin(), s->prompts.shown.end(),
                                         [](const auto &box) { return box.kind == u"question"; });
    QCOMPARE(questions, 1);
    QCOMPARE(TempFiles(), QStringList());
    if (yes) {
        QCOMPARE(s->prompts.messages().size(), 1); // the question, no error
        QCOMPARE(form->RowResult(0), QString());
        // A stopped batch resets the index, whereas a failed page leaves it on its row.
        QCOMPARE(form->FJobIndex, -1);
    } else {
        QCOMPARE(s->prompts.messages().last(),
                 QStringLiteral("Success conversion, MP3 files save in output folder."));
        QVERIFY(QFileInfo(form->RowResult(0)).size() > 0);
    }
}

void TestPageFetch::skipDuringDownload()
{
    // Only the skip can end a 30 s stall within the wait below.
    auto s = MakeSetup(30);
    QVERIFY(s);
    s->site.setBody(VideoSite::Body::Stall);
    TConvertForm *form = s->w->form.get();
    const QString address = s->site.watchUrl();
    AddPage(*s->w, address);
    const QString clip = m_work.filePath(QStringLiteral("clip.flv"));
    AddFile(*s->w, s->prompts, clip);
    s->prompts.clear();

    // The user picks Skip this job from the row's menu while the video's
    // body is stalled: the transfer ends at its next wait, the batch goes on.
    bool skippedInTransfer = false;
    QStringList tempDuring;
    QTimer skip;
    OnceVideoAsked(skip, form, s->site, skippedInTransfer, [&] {
        // Taken before the skip. One file here and none at the end shows that the skip removed the
        // video and not that it was never created.
        tempDuring = TempFiles();
        form->OpenJobMenu(0, form->mapToGlobal(QPoint(10, 10)));
        auto *menu = form->findChild<QMenu *>(QStringLiteral("JobMenu"));
        // The action is looked up while the menu is still open. If it is missing or disabled
        // nothing is triggered, the stall goes on, and the test fails in RunBatch.
        QAction *action = menu ? menu->findChild<QAction *>(QStringLiteral("SkipAction")) : nullptr;
        if (menu)
            menu->close();
        if (action && action->isEnabled())
            action->trigger();
    });
    QVERIFY(RunBatch(*s->w, s->prompts, s->out.path()));

    QVERIFY(skippedInTransfer);
    QCOMPARE(tempDuring.size(), 1);
    QCOMPARE(form->ListView->topLevelItem(0)->toolTip(1), QStringLiteral("skipped"));
    QCOMPARE(form->RowResult(0), QString());
    QCOMPARE(form->RowResult(1), s->out.path() + QStringLiteral("/clip.mp3"));
    QVERIFY(QFileInfo(form->RowResult(1)).size() > 0);
    QCOMPARE(TempFiles(), QStringList());
    // A skipped job is listed at the end with the failures, so the batch does not close with the
    // message of success.
    QCOMPARE(s->prompts.messages(),
             QStringList{"These jobs could not be converted:\n\n" + Quoted(address) + ": skipped"});
}

void TestPageFetch::questionInItsOwnLoop_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("openMs");
    QTest::addColumn<int>("pauseMs"); // before the video's body; the stall limit is 1 s
    // Open longer than the stall limit, in real time; the stall rules'
    // table covers the rest of the accounting, a question that holds the
    // thread without a loop of its own among it.
    QTest::newRow("No within the silence") << false << 1200 << 1600;
    QTest::newRow("Yes within the silence") << true << 300 << 800;
    QTest::newRow("No after the body came") << false << 600 << 250;
    QTest::newRow("Yes after the body came") << true << 600 << 250;
}

void TestPageFetch::questionInItsOwnLoop()
{
    QFETCH(bool, yes);
    QFETCH(int, openMs);
    QFETCH(int, pauseMs);
    // Esc while the video's transfer waits in the event loop; the question
    // then runs an event loop of its own, as a real message box does, and the
    // transfer goes on inside it. Its time is no stall of the server's.
    auto s = MakeSetup(1);
    QVERIFY(s);
    s->site.setBody(VideoSite::Body::Pause);
    s->site.setPauseMs(pauseMs);
    TConvertForm *form = s->w->form.get();
    AddPage(*s->w, s->site.watchUrl());
    s->prompts.replies.enqueue(yes);
    std::int64_t received = 0;
    auto work = form->IdHTTP->OnWork;
    // Wraps the form's handler and passes the count on, so the window keeps showing its progress.
    form->IdHTTP->OnWork = [&, work](std::int64_t n) {
        received = n;
        work(n);
    };
    bool receivedDuringQuestion = false;
    // Runs when the window shows a box. Other kinds return at once, so the nested loop below is
    // entered for the question alone.
    s->prompts.onMessage = [&](const PromptRecorder::Shown &box) {
        if (box.kind != u"question")
            return;
        // The count is a running total. Set to 0 here, it equals the full size afterwards only if
        // the last bytes arrived while the question was open.
        received = 0;
        QEventLoop open;
        QTimer::singleShot(openMs, &open, &QEventLoop::quit);
        open.exec();
        receivedDuringQuestion = received == m_flv.size();
    };
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form, 2000));
    bool pressedInTransfer = false;
    QTimer press;
    EscOnceVideoAsked(press, form, s->site, pressedInTransfer);
    QVERIFY(RunBatch(*s->w, s->prompts, s->out.path()));

    QVERIFY(pressedInTransfer);
    // The body came in while the question was open only when it was open long enough.
    QCOMPARE(receivedDuringQuestion, openMs > pauseMs);
    QCOMPARE(std::count_if(s->prompts.shown.begin(), s->prompts.shown.end(),
                           [](const auto &box) { return box.kind == u"question"; }),
             1);
    QCOMPARE(TempFiles(), QStringList());
    if (yes) {
        QCOMPARE(s->prompts.messages().size(), 1); // the question, no error
        QCOMPARE(form->RowResult(0), QString());
        QCOMPARE(form->FJobIndex, -1);
        // Holds even when the video had arrived whole during the question: after Yes nothing is
        // converted.
        QCOMPARE(Entries(s->out.path()), QStringList());
    } else {
        QCOMPARE(s->prompts.messages().last(),
                 QStringLiteral("Success conversion, MP3 files save in output folder."));
        QVERIFY(!form->RowResult(0).isEmpty());
    }
}

void TestPageFetch::longAddressKeepsWindowSize()
{
    auto s = MakeSetup();
    QVERIFY(s);
    s->site.setPieceDelayMs(5);
    TConvertForm *form = s->w->form.get();
    QTRY_VERIFY(form->isVisible());
    const QSize before = form->size();
    // The 300 extra characters make the status text far wider than the window, and a label sized
    // by its text would push the window wider.
    const QString address = s->site.watchUrl() + QStringLiteral("&feature=") + QString(300, u'x');
    QVERIFY(address.size() > 300);
    QSize largest = before;
    QString longest;
    // Looks at the size after each change of the text, because a window that grew for a moment and
    // shrank again would pass a check at the end. The pending events are handled first, so that a
    // new layout has taken effect when the size is read.
    QObject::connect(form, &TConvertForm::StatusLineChanged, form, [&](const QString &text) {
        QCoreApplication::processEvents();
        largest = largest.expandedTo(form->size());
        if (text.size() > longest.size())
            longest = text;
    });
    RunPageJob(*s, address);
    if (QTest::currentTestFailed())
        return;
    // Makes sure that the long text was really shown; otherwise the unchanged size would prove
    // nothing.
    QVERIFY(longest.contains(address));
    QCOMPARE(largest, before);
    QCOMPARE(form->size(), before);
    // The smallest width the layout asks for must not follow the text either, or the user could
    // not make the window narrower again.
    QVERIFY(form->minimumSizeHint().width() <= before.width());
}

// StatusLine() gives the full text while the label shows a shortened one, so other tests can
// compare whole messages whatever the window's width.
void TestPageFetch::statusPanelElides()
{
    TestWindow w;
    auto *panel = Child<QLabel>(w.form.get(), "Panel1");
    const QString text = QStringLiteral("Converting \"") + QString(300, u'y') + QStringLiteral("\" ...");
    w->SetStatusLine(text);
    QCOMPARE(w->StatusLine(), text);
    // Waits, as the shortening depends on the label's width and may come with a later layout.
    QTRY_VERIFY(panel->text() != text);
    QVERIFY(panel->text().contains(QChar(0x2026)));
    QCOMPARE(panel->toolTip(), text);
    w->SetStatusLine(QStringLiteral("short"));
    QCOMPARE(panel->text(), QStringLiteral("short"));
    // The tool tip exists only while the label can't show the whole text, so a short one must
    // clear what the long one left.
    QCOMPARE(panel->toolTip(), QString());
}

// Creates the application object before the test object, as the windows need it. The include below
// brings in the meta-object code for the class, which is necessary because it is declared in a
// source file and not in a header.
QTEST_MAIN(TestPageFetch)
#include "tst_pagefetch.moc"
