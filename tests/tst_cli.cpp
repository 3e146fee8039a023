// The batch without a window: the real program (and, for page jobs, its
// front end pointed at the local video site) run as a user's script runs it,
// with no display and a platform that would fail if a window were made.
#include "app/CommandLine.h"
#include "app/Texts.h"
#include "app/Translations.h"
#include "support/Media.h"
#include "support/VideoSite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The defaults describe a run that didn't end by itself, so a test that checks finished and status
// first can't take a missing result for a good one. Run fills in all five fields.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QStringList out; // standard output, one entry a line
    QStringList err;
};

QStringList Lines(const QByteArray &bytes)
{
    // Splitting "a\nb\n" gives "a", "b" and an empty piece, which is dropped below. Empty output
    // gives a single empty piece, so it ends as an empty list and compares equal to QStringList{}.
    // Just one piece goes: a blank line printed at the end still shows.
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList Entries(const QString &folder)
{
    // Hidden names count, so a leftover whose name starts with a dot makes a test fail instead of
    // going unnoticed. A folder that doesn't exist also gives an empty list.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Plain character order: "clip(1).mp3" comes before "clip.mp3", as '(' sorts before '.'.
    // Expected lists must be sorted the same way before they are compared.
    names.sort();
    return names;
}

// A failed row's state, as standard error shows it after the row's source.
QString Failed(const QString &reason)
{
    // The expected text comes from the program's own function, so it follows the installed
    // translation; -1 stands for no percentage.
    return Texts::JobStateText({JobPhase::Failed, -1, reason});
}

} // namespace

// QtTest runs initTestCase once, then for each test its _data function, and init before each row
// of that table. The tables are therefore built before the row's own folders exist, which is why
// they name folders by placeholder and leave it to Expand to fill them in.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void options_data();
    void options();
    void namesInRowOrder_data();
    void namesInRowOrder();
    void exitStatus_data();
    void exitStatus();
    void pageJob_data();
    void pageJob();
    void signalLeavesNothing_data();
    void signalLeavesNothing();

private:
    // The program's environment: no display, and Qt told to use X11, so a
    // window would end it; temporary files go to a folder the test watches.
    QProcessEnvironment Environment() const
    {
        // Starts from the caller's environment, so that PATH and the like still reach the program
        // and what it starts.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // m_tmp is the folder init made for the current row, so a process has to be started after
        // init has run.
        env.insert(QStringLiteral("TMPDIR"), m_tmp);
        return env;
    }
    // Starts the process and returns without waiting; Run waits for the end, while
    // signalLeavesNothing steps in midway. Without a site the real program runs. With one, the
    // second program runs and takes the site's base address as its first argument, ahead of the
    // user's arguments.
    void StartIn(QProcess &program, const QStringList &arguments, const QString &site = {}) const
    {
        program.setProcessEnvironment(Environment());
        // Relative sources such as "a/clip.flv" are resolved against the input folder.
        program.setWorkingDirectory(m_in.path());
        const QString bin = QCoreApplication::applicationDirPath();
        if (site.isEmpty())
            program.start(bin + QStringLiteral("/wavelark"), arguments);
        else
            program.start(bin + QStringLiteral("/wavelark_consoletarget"), QStringList{site} + arguments);
    }
    Outcome Run(const QStringList &arguments, const QString &site = {}) const
    {
        QProcess program;
        StartIn(program, arguments, site);
        Outcome o;
        // False after two minutes, and also when the program could not be started at all. Output
        // is collected while waiting, so a talkative program doesn't block on a full pipe.
        o.finished = program.waitForFinished(120000);
        if (!o.finished) {
            program.kill();
            program.waitForFinished(5000);
        }
        o.exitCode = program.exitCode();
        // The exit code means something only with NormalExit, so the tests compare this before the
        // code.
        o.status = program.exitStatus();
        o.out = Lines(program.readAllStandardOutput());
        o.err = Lines(program.readAllStandardError());
        return o;
    }
    // @IN and @OUT in an argument stand for the input and output folders.
    QStringList Expand(const QStringList &list) const
    {
        // The items are copied because replace changes them in place. A placeholder may stand
        // anywhere in the text: "--output=@OUT" becomes "--output=" and the folder, and expected
        // messages are expanded the same way.
        QStringList out;
        for (QString item : list)
            out << item.replace(QStringLiteral("@IN"), m_in.path()).replace(QStringLiteral("@OUT"), m_out);
        return out;
    }

    // The program speaks the user's language; so do the texts expected of it.
    TTranslations m_translations;
    // Input files, made once in initTestCase and shared by all rows.
    QTemporaryDir m_in;
    // Parent of the numbered output and temporary folders; removed with them when the test object
    // goes.
    QTemporaryDir m_work;
    // This and m_tmp change with every row, so a value read while a _data function runs belongs to
    // an earlier row, or is empty.
    QString m_out;
    QString m_tmp;
};

void TestCli::initTestCase()
{
    // Comes before any table is built, since the tables store finished texts from Texts. If a
    // check in this function fails, QtTest runs none of the tests.
    m_translations.Install();
    QVERIFY(m_in.isValid() && m_work.isValid());
    QVERIFY(QDir(m_in.path()).mkpath(QStringLiteral("a")) && QDir(m_in.path()).mkpath(QStringLiteral("b")));
    // Two files with the same name in different folders, so that their MP3s compete for one output
    // name.
    QVERIFY(MakeFlv(m_in.filePath(QStringLiteral("a/clip.flv")), QStringLiteral("aac"), 2));
    QVERIFY(MakeFlv(m_in.filePath(QStringLiteral("b/clip.flv")), QStringLiteral("aac"), 2, 880));
    QVERIFY(MakeFlv(m_in.filePath(QStringLiteral("song.flv")), QStringLiteral("aac"), 3));
    // Hours of audio in a second: a short clip looped by stream copy.
    QVERIFY(MakeFlv(m_in.filePath(QStringLiteral("minute.flv")), QStringLiteral("aac"), 60));
    // 150 repeats after the first pass make 151 minutes, about two and a half hours.
    // signalLeavesNothing needs a conversion that is still running when the signal arrives.
    QVERIFY(RunFfmpeg({QStringLiteral("-stream_loop"), QStringLiteral("150"), QStringLiteral("-i"),
                       m_in.filePath(QStringLiteral("minute.flv")), QStringLiteral("-c"),
                       QStringLiteral("copy"), m_in.filePath(QStringLiteral("long.flv"))}));
    QFile bad(m_in.filePath(QStringLiteral("bad.flv")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Starts with the letters of an FLV file but holds no media: the source exists and is accepted
    // as a job, and it is the conversion that fails.
    bad.write("FLV but not really");
}

void TestCli::init()
{
    // A fresh output and temporary folder for each case.
    static int n = 0;
    // The counter runs on across all test functions, so no folder is used twice and leftovers of
    // one row can't disturb the next.
    ++n;
    m_out = m_work.filePath(QStringLiteral("out%1").arg(n));
    m_tmp = m_work.filePath(QStringLiteral("tmp%1").arg(n));
    QVERIFY(QDir().mkpath(m_out) && QDir().mkpath(m_tmp));
}

void TestCli::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<QString>("output"); // a null string: no --output
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("option");

    // The column is declared as int, and QtTest wants the streamed value to have exactly that
    // type, hence int here and the casts below.
    const int run = TCommandLine::Run;
    QTest::newRow("long forms") << QStringList{"--convert", "--output", "/o", "--quiet", "a.flv"} << run
                                << true << "/o" << true << QStringList{"a.flv"} << QString();
    QTest::newRow("short forms, anywhere")
        << QStringList{"a.flv", "-o", "/o", "-c", "b.flv", "-q"} << run << true << "/o" << true
        << QStringList{"a.flv", "b.flv"} << QString();
    QTest::newRow("--output=") << QStringList{"-c", "--output=/o p"} << run << true << "/o p" << false
                               << QStringList{} << QString();
    // "" is an empty but not a null string, so this row expects outputGiven to be true with an
    // empty folder.
    QTest::newRow("--output= empty") << QStringList{"-c", "--output="} << run << true << "" << false
                                     << QStringList{} << QString();
    // The "--" is used up as the folder's name and doesn't end the options, so the "-q" after it
    // still counts.
    QTest::newRow("the folder may look like an option")
        << QStringList{"-c", "-o", "--", "-q"} << run << true << "--" << true << QStringList{} << QString();
    QTest::newRow("after -- every argument is a source")
        << QStringList{"-c", "--", "-o", "/o", "--quiet"} << run << true << QString() << false
        << QStringList{"-o", "/o", "--quiet"} << QString();
    // What was read before the error stays in convert, but the source already seen is not handed
    // back.
    QTest::newRow("--output at the end wants its folder")
        << QStringList{"-c", "a.flv", "--output"} << int(TCommandLine::MissingValue) << true << QString()
        << false << QStringList{} << "--output";
    // The argument comes back whole in option, and neither of its letters takes effect.
    QTest::newRow("joined short options are not known")
        << QStringList{"-cq", "a.flv"} << int(TCommandLine::Unknown) << false << QString() << false
        << QStringList{} << "-cq";
}

void TestCli::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    const TCommandLine line = ParseCommandLine(arguments);
    QTEST(int(line.action), "action");
    QTEST(line.convert, "convert");
    // QCOMPARE treats a null and an empty string as equal, so the next check can't tell
    // "--output=" from no option at all. This one does.
    QCOMPARE(line.outputGiven, !output.isNull());
    QCOMPARE(line.output, output.isNull() ? QString() : output);
    QTEST(line.quiet, "quiet");
    QTEST(line.sources, "sources");
    QTEST(line.option, "option");
}

void TestCli::namesInRowOrder_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("taken"); // in the output folder before the batch
    QTest::addColumn<QStringList>("printed"); // standard output, names in the output folder

    QTest::newRow("same name from two folders")
        << QStringList{"a/clip.flv", "b/clip.flv"} << QStringList{} << QStringList{"clip.mp3", "clip(1).mp3"};
    // The same file given relative, absolute and through "..": three spellings, one job, and
    // song.flv follows as the second.
    QTest::newRow("a repeated source is one job")
        << QStringList{"a/clip.flv", "@IN/a/clip.flv", "./a/../a/clip.flv", "song.flv"} << QStringList{}
        << QStringList{"clip.mp3", "song.mp3"};
    QTest::newRow("a name taken before is kept")
        << QStringList{"a/clip.flv", "b/clip.flv"} << QStringList{"clip.mp3"}
        << QStringList{"clip(1).mp3", "clip(2).mp3"};
    // The short job after a long one waits for it on standard output.
    QTest::newRow("row order, not the order they end")
        << QStringList{"minute.flv", "a/clip.flv"} << QStringList{} << QStringList{"minute.mp3", "clip.mp3"};
}

void TestCli::namesInRowOrder()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, printed);
    // Files of another owner, put there before the run; their content is compared again at the
    // end.
    for (const QString &name : taken) {
        QFile file(m_out + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not ours");
    }
    const Outcome o = Run(QStringList{"--convert", "--output", m_out} + Expand(sources));
    QVERIFY(o.finished);
    QCOMPARE(o.status, QProcess::NormalExit);
    QStringList paths;
    for (const QString &name : printed)
        paths << m_out + u'/' + name;
    QCOMPARE(o.out, paths);
    QCOMPARE(o.exitCode, 0);
    // Together these are the whole folder, so a leftover temporary file or an extra MP3 fails the
    // comparison too.
    QStringList all = taken + printed;
    all.sort();
    QCOMPARE(Entries(m_out), all);
    for (const QString &name : printed)
        QVERIFY2(QFileInfo(m_out + u'/' + name).size() > 1000, qPrintable(name));
    // Nothing overwritten.
    for (const QString &name : taken) {
        QFile file(m_out + u'/' + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not ours"));
    }
}

void TestCli::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // standard output, exactly
    // Lines standard error holds, in this order (others may come between);
    // a usage error's one line is the whole of it.
    QTest::addColumn<QStringList>("err");
    QTest::addColumn<bool>("errIsAll");

    // The argument is the relative "bad.flv", yet the message names the full path. A source that
    // isn't there is reported as it was typed, as the "nothere.flv" row shows.
    const QString bad = QStringLiteral("@IN/bad.flv");
    // Without --quiet, standard error counts the finished jobs: 1 of 2, then 2 of 2. The next row
    // has --quiet and expects nothing there.
    QTest::newRow("all converted") << QStringList{"--convert", "--output", "@OUT", "a/clip.flv", "song.flv"}
                                   << 0 << QStringList{"@OUT/clip.mp3", "@OUT/song.mp3"}
                                   << QStringList{Texts::JobsDone(1, 2), Texts::JobsDone(2, 2)} << true;
    QTest::newRow("short options, --output=, quiet")
        << QStringList{"-c", "--output=@OUT", "-q", "--", "a/clip.flv"} << 0 << QStringList{"@OUT/clip.mp3"}
        << QStringList{} << true;
    QTest::newRow("one failed, the other converted")
        << QStringList{"-c", "-o", "@OUT", "-q", "bad.flv", "a/clip.flv"} << 1 << QStringList{"@OUT/clip.mp3"}
        << QStringList{Texts::CantConvert(bad)} << false;
    // A source that can't be used is left out and the others are still converted, but the exit
    // code is 1 all the same.
    QTest::newRow("not a file or an address")
        << QStringList{"-c", "-o", "@OUT", "-q", "nothere.flv", "a/clip.flv"} << 1
        << QStringList{"@OUT/clip.mp3"} << QStringList{Texts::ArgumentsSkipped, "nothere.flv"} << true;
    // The command line lacks its output folder and a source, which would be a usage error with
    // code 2. With --help it is 0, and the usage text goes to standard output.
    QTest::newRow("help wins") << QStringList{"--convert", "--help"} << 0
                               << Lines(QString(Texts::Usage).toUtf8()) << QStringList{} << true;

    // Every usage error has the same shape: exit code 2, nothing on standard output and one line
    // on standard error.
    const auto usage = [](const char *name, const QStringList &arguments, const QString &line) {
        QTest::newRow(name) << arguments << 2 << QStringList{} << QStringList{line} << true;
    };
    usage("unknown option", {"--convert", "-o", "@OUT", "--bogus", "a/clip.flv"},
          Texts::UnknownOption(QStringLiteral("--bogus")));
    usage("no --output", {"--convert", "a/clip.flv"}, Texts::NoOutputGiven);
    // Same message as with no --output at all, although the parser tells the two apart.
    usage("empty --output", {"--convert", "--output=", "a/clip.flv"}, Texts::NoOutputGiven);
    usage("no source", {"--convert", "--output", "@OUT"}, Texts::NoSourceGiven);
    usage("--output without its folder", {"--convert", "a/clip.flv", "--output"},
          Texts::OptionNeedsValue(QStringLiteral("--output")));
    usage("--output without --convert", {"-o", "@OUT", "a/clip.flv"}, Texts::ConvertOnly);
    usage("output folder missing", {"-c", "-o", "@OUT/none", "a/clip.flv"},
          Texts::OutputNotThere(QStringLiteral("@OUT/none")));
    // The folder was given relative to the input folder; the message shows it in full.
    usage("output folder is a file", {"-c", "-o", "a/clip.flv", "a/clip.flv"},
          Texts::OutputNotThere(QStringLiteral("@IN/a/clip.flv")));
    // Nobody, root included, makes a file there.
    usage("output folder not writable", {"-c", "-o", "/proc", "a/clip.flv"},
          Texts::OutputNotWritable(QStringLiteral("/proc")));
}

void TestCli::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QFETCH(bool, errIsAll);
    const Outcome o = Run(Expand(arguments));
    QVERIFY(o.finished);
    QCOMPARE(o.status, QProcess::NormalExit);
    QCOMPARE(o.out, Expand(out));
    if (errIsAll) {
        QCOMPARE(o.err, Expand(err));
    } else {
        // Whole lines are looked for, each one after the place of the last. With "x", "A", "B"
        // printed, "A" is found at 1, the search goes on from 2 and finds "B" there. Swapped lines
        // fail, and one printed line can't serve for two expected ones.
        qsizetype from = 0;
        for (const QString &line : Expand(err)) {
            const qsizetype at = o.err.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(line + u'\n' + o.err.join(u'\n')));
            from = at + 1;
        }
    }
    QCOMPARE(o.exitCode, exitCode);
    // Whatever the outcome, only MP3s stay behind.
    for (const QString &name : Entries(m_out))
        QVERIFY2(name.endsWith(u".mp3") && !name.startsWith(u'.'), qPrintable(name));
    // The temporary folder has to be empty after failures and usage errors as well.
    QCOMPARE(Entries(m_tmp), QStringList{});
}

void TestCli::pageJob_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("pageStatus");
    QTest::addColumn<int>("downloadStatus");
    QTest::addColumn<bool>("fileAfter"); // a file job in the row after the page
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QStringList>("err"); // lines standard error holds; URL: the watch address

    // Holds the title, the video's id and its token. The MP3 is named after the title without its
    // "YouTube - " part: "Night Song.mp3".
    const QByteArray page = "<title>YouTube - Night Song</title>\n\"video_id\": "
                            "\"abcdefghijk\",\nfullscreenUrl&t=TOKENabcdefgh&\n";
    // A downloadStatus of 0 means no refusal: the download goes through.
    QTest::newRow("converted") << page << 200 << 0 << true << 0
                               << QStringList{"@OUT/Night Song.mp3", "@OUT/clip.mp3"} << QStringList{};
    // Two lines in this order: first the failed row with its state, then the message about the
    // page.
    QTest::newRow("page not there") << page << 404 << 0 << false << 1 << QStringList{}
                                    << QStringList{Texts::FailedJob(QStringLiteral("URL"),
                                                                    Failed(Texts::ReasonPageNotRead)),
                                                   Texts::CantReadPage(QStringLiteral("URL"))};
    QTest::newRow("no video in the page")
        << QByteArray("<title>YouTube - Nothing</title>\n") << 200 << 0 << false << 1 << QStringList{}
        << QStringList{Texts::CantReadVideoData(QStringLiteral("URL"))};
    // A page job's failure ends the batch: the file after it never starts.
    QTest::newRow("video refused, the batch ends")
        << page << 200 << 403 << true << 1 << QStringList{}
        << QStringList{Texts::FailedJob(QStringLiteral("URL"), Failed(Texts::ReasonDownloadFailed(403))),
                       Texts::CantAnalysePage(QStringLiteral("URL"))};
}

void TestCli::pageJob()
{
    QFETCH(QByteArray, page);
    QFETCH(int, pageStatus);
    QFETCH(int, downloadStatus);
    QFETCH(bool, fileAfter);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    VideoSite site;
    QVERIFY(site.start());
    site.setPage(page, "text/html; charset=utf-8", pageStatus);
    site.setVideoFile(m_in.filePath(QStringLiteral("song.flv")));
    site.setDownloadStatus(downloadStatus);
    QStringList arguments{"--convert", "--output", m_out, site.watchUrl()};
    if (fileAfter)
        arguments << QStringLiteral("a/clip.flv");
    // Run blocks this thread without an event loop, so the site must be able to answer without one
    // here. Page, video and status have to be set before this call.
    const Outcome o = Run(arguments, site.base());
    site.stop();
    QVERIFY(o.finished);
    QCOMPARE(o.status, QProcess::NormalExit);
    QCOMPARE(o.out, Expand(out));
    qsizetype from = 0;
    for (QString line : err) {
        // The address is known only once the site has started, so the table holds the word URL in
        // its place.
        line.replace(QStringLiteral("URL"), site.watchUrl());
        const qsizetype at = o.err.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(line + u'\n' + o.err.join(u'\n')));
        from = at + 1;
    }
    QCOMPARE(o.exitCode, exitCode);
    // The folder must hold exactly the files that were printed: "@OUT/Night Song.mp3" gives "Night
    // Song.mp3".
    QStringList names;
    for (const QString &path : Expand(out))
        names << QFileInfo(path).fileName();
    names.sort();
    QCOMPARE(Entries(m_out), names);
    // The downloaded video goes with its job.
    QCOMPARE(Entries(m_tmp), QStringList{});
}

void TestCli::signalLeavesNothing_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("page"); // stopped in a page job's download, else in a decoder
    QTest::addColumn<int>("exitCode");
    // The codes follow the shell's rule of 128 plus the signal's number: SIGINT is 2, giving 130;
    // SIGTERM is 15, giving 143; SIGHUP is 1, giving 129.
    QTest::newRow("SIGINT while converting") << int(SIGINT) << false << 130;
    QTest::newRow("SIGTERM while converting") << int(SIGTERM) << false << 143;
    QTest::newRow("SIGHUP while converting") << int(SIGHUP) << false << 129;
    QTest::newRow("SIGINT while downloading") << int(SIGINT) << true << 130;
}

void TestCli::signalLeavesNothing()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, page);
    QFETCH(int, exitCode);
    // Declared before the process, so it is destroyed after it: if a check returns early, QProcess
    // ends the program while the site still exists.
    VideoSite site;
    QProcess program;
    if (page) {
        // The video's headers come, then nothing: the download is under way.
        QVERIFY(site.start());
        site.setPage("<title>YouTube - Song</title>\n\"video_id\": "
                     "\"abcdefghijk\",\nfullscreenUrl&t=TOKENabcdefgh&\n");
        site.setVideo(QByteArray(1 << 20, 'v'));
        site.setBody(VideoSite::Body::Stall);
        StartIn(program, {"--convert", "--output", m_out, site.watchUrl()}, site.base());
    } else {
        StartIn(program, {"--convert", "--output", m_out, "long.flv"});
    }
    QVERIFY(program.waitForStarted(10000));
    // In the middle: the decoder's temporary file, or the downloaded video's, is there.
    const QString watched = page ? m_tmp : m_out;
    QTRY_VERIFY_WITH_TIMEOUT(!Entries(watched).isEmpty(), 20000);
    // Also guards the kill below: processId() is 0 once the program has ended, and kill with 0
    // would signal the test's own process group.
    QCOMPARE(program.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(program.processId(), signalNumber), 0);
    // The stop is bounded by the decoder's grace; a hang fails here.
    const bool ended = program.waitForFinished(5000);
    // The program is ended before the check that reports the hang, so a failure leaves no process
    // behind.
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    site.stop();
    QVERIFY2(ended, "still running 5 s after the signal");
    qInfo("ended %lld ms after the signal", static_cast<long long>(clock.elapsed()));
    // The program must catch the signal, clean up and exit by itself. Dying of the signal would
    // show as CrashExit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    // No name is printed for an MP3 that was not finished.
    QCOMPARE(Lines(program.readAllStandardOutput()), QStringList{});
    // No .part, no MP3 begun, no temporary video.
    QCOMPARE(Entries(m_out), QStringList{});
    QCOMPARE(Entries(m_tmp), QStringList{});
}

// Runs the tests with a QCoreApplication, so the test needs no display either. StartIn relies on
// that object to find the programs, which must lie beside the test's own binary.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
