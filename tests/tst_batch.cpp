// The batch's owner as tables: events in, the actions it asks for out.
#include "app/Texts.h"
#include "conversion/Batch.h"
#include "conversion/BatchEnd.h"
#include "conversion/OutputNaming.h"

#include <QFileInfo>
#include <QSet>
#include <QtTest>

#include <sched.h>

namespace {

// A row by a token: a kind letter and its row number ("f0", "p1"); "c3" is a
// file named clip.flv in a folder of its own, so that names collide.
BatchRow RowOf(const QString &token)
{
    // The number in the token becomes the row's own number, whatever its place in the list, so
    // "f3" is row 3 even in a batch of two rows.
    const int row = token.mid(1).toInt();
    BatchRow r{row, token.at(0) == u'p', {}, 0};
    // The source decides the MP3's name: "f2" reads /in/c.flv and is expected as c.mp3, while "c0"
    // and "c1" both ask for clip.mp3. Letters last for rows 0 to 25; the longest table here goes
    // up to row 19, t.flv.
    if (token.at(0) == u'p')
        r.source = QStringLiteral("http://site/watch?v=%1").arg(row);
    else if (token.at(0) == u'c')
        r.source = QStringLiteral("/in%1/clip.flv").arg(row);
    else
        r.source = QStringLiteral("/in/%1.flv").arg(QChar(u'a' + row));
    // A page's size is not known before its download; Feed() hands over 1000 with the "got" event.
    r.bytes = r.page ? 0 : 1000;
    return r;
}

// The words that stand for a phase in the log. None is what a finished job is left with, hence
// "done".
QString PhaseName(JobPhase phase)
{
    switch (phase) {
    case JobPhase::None: return QStringLiteral("done");
    case JobPhase::Waiting: return QStringLiteral("waiting");
    case JobPhase::Downloading: return QStringLiteral("downloading");
    case JobPhase::Converting: return QStringLiteral("converting");
    case JobPhase::Noted: return QStringLiteral("noted");
    case JobPhase::Failed: return QStringLiteral("failed");
    case JobPhase::Stopped: return QStringLiteral("stopped");
    case JobPhase::NotStarted: return QStringLiteral("not started");
    case JobPhase::Skipped: return QStringLiteral("skipped");
    }
    // Reached only by a value outside the cases above. With no default branch, a compiler that
    // warns about switches can point out a new phase that has no word yet.
    return {};
}

// Drives one batch: files that exist (`existing`, with every MP3 a decoder
// committed), and the log of what the owner asked for, one line an action.
struct Harness {
    Batch batch;
    // Stands in for the disk: the batch asks it whether a name is taken, and Feed() adds to it. No
    // real file is made.
    QSet<QString> existing;
    QStringList log;
    // The threads of the running decoders, checked against the slots at every start.
    int maxThreadsInUse = 0;

    // Starts the batch and logs what it asks for at once. The callback keeps this harness's
    // address, so the harness must stay in place as long as the batch may call it.
    void Start(const QStringList &rows, int jobSlots)
    {
        QList<BatchRow> list;
        for (const QString &token : rows)
            list << RowOf(token);
        batch.Start(
            list, QStringLiteral("/out"), jobSlots, [this](const QString &p) { return existing.contains(p); },
            kMaxOutputNumber);
        Drain();
    }

    // Empties the batch's queue of actions into the log, in order. Nothing is carried out or
    // answered here: a "fetch 1" stays open until the script says "got 1", "pagefail 1" or
    // "unwound 1".
    void Drain()
    {
        for (const BatchAction &a : batch.TakeActions()) {
            switch (a.kind) {
            case BatchAction::StartDecoder: {
                // Gives "decode 0 a.mp3 1": the row, the output's name without its folder, and the
                // decoder's threads. threadBudgets() reads the threads back from the fourth word.
                log << QStringLiteral("decode %1 %2 %3")
                           .arg(a.row)
                           .arg(QFileInfo(a.output).fileName())
                           .arg(a.threads);
                // Budgets() tells the batch's state now, after all actions of this round were
                // queued, so the sum covers every decoder started in the same round. events()
                // holds the highest sum against the slots.
                int inUse = 0;
                for (const auto &[row, threads] : batch.Budgets())
                    inUse += threads;
                maxThreadsInUse = std::max(maxThreadsInUse, inUse);
                break;
            }
            case BatchAction::StartDownload: log << QStringLiteral("fetch %1").arg(a.row); break;
            case BatchAction::CancelDownload: log << QStringLiteral("cancel %1").arg(a.row); break;
            case BatchAction::AbandonDecoder: log << QStringLiteral("abandon %1").arg(a.row); break;
            case BatchAction::SetRowState:
                log << QStringLiteral("%1:%2").arg(a.row).arg(PhaseName(a.state.phase));
                break;
            case BatchAction::SetRowResult:
                // The results emptied at a batch's start are not logged.
                if (!a.output.isEmpty()) {
                    log << QStringLiteral("%1=%2").arg(a.row).arg(QFileInfo(a.output).fileName());
                }
                break;
            case BatchAction::ShowFailureBox: log << "box " + a.text; break;
            case BatchAction::End: {
                // A stop outranks the success flag. The rest is added only when present, so "end
                // failed box page box" is a failed end whose box text is "page box", and "list 2"
                // means two failures were handed over, not which.
                QString line = a.stopped
                                   ? QStringLiteral("end stopped")
                                   : (a.succeeded ? QStringLiteral("end ok") : QStringLiteral("end failed"));
                if (!a.text.isEmpty())
                    line += " box " + a.text;
                if (!a.failures.isEmpty())
                    line += QStringLiteral(" list %1").arg(a.failures.size());
                if (!a.notes.isEmpty())
                    line += QStringLiteral(" notes %1").arg(a.notes.size());
                log << line;
                break;
            }
            }
        }
    }

    // One event of the script: "ok R", "fail R", "note R", "nostart R",
    // "got R" (the video is in, its title "t"), "pagefail R", "unwound R",
    // "closed", "quiet" (closed with the check box ticked), "ask", "answer",
    // "stop", "skip R".
    void Feed(const QString &event)
    {
        // An event is a word and, for most, a row number. A word that matches no branch aborts the
        // program through qFatal, so a typing error in a table cannot pass as an event without
        // effect.
        const QStringList w = event.split(u' ');
        // Events without a row, such as "closed" or "stop", get -1, which their branches do not
        // use.
        const int row = w.size() > 1 ? w.at(1).toInt() : -1;
        const QString &e = w.at(0);
        // A decoder that succeeded has committed its MP3 before it ended.
        if (e == u"ok" || e == u"note")
            existing.insert(batch.OutputOf(row));
        // The same text argument carries the reason when a decoder failed and the note when it
        // succeeded: "fail" passes false with "broken", "note" passes true with "is damaged", and
        // "ok" passes no text.
        if (e == u"ok")
            batch.DecoderEnded(row, true, {});
        else if (e == u"fail")
            batch.DecoderEnded(row, false, QStringLiteral("broken"));
        else if (e == u"note")
            batch.DecoderEnded(row, true, QStringLiteral("is damaged"));
        else if (e == u"nostart")
            batch.DecoderNotStarted(row);
        else if (e == u"got")
            batch.Downloaded(row, QStringLiteral("/tmp/v%1.flv").arg(row), QStringLiteral("t"), 1000);
        else if (e == u"pagefail")
            batch.DownloadFailed(row, QStringLiteral("page not read"), QStringLiteral("page box"));
        else if (e == u"unwound")
            batch.DownloadEnded(row);
        else if (e == u"closed" || e == u"quiet")
            batch.BoxClosed(e == u"quiet");
        else if (e == u"ask")
            batch.PromptOpened();
        else if (e == u"answer") {
            // The prompt is closed first, because new jobs are held while it is open; Step() can
            // then start the one that was waiting.
            batch.PromptClosed();
            batch.Step();
        } else if (e == u"stop")
            batch.Stop();
        else if (e == u"skip")
            batch.Skip(row);
        else
            qFatal("unknown event %s", qPrintable(event));
        // Draining after each event keeps the log in the order of the script: what one event
        // caused stands before anything the next one causes.
        Drain();
    }
};

// The text expected after "box " when a decoder fails on this source. Taking it from Texts keeps
// the tables right when the wording changes.
QString Box(const QString &source)
{
    return Texts::CantConvert(source);
}

} // namespace

// Qt Test pairs each function with the one of the same name ending in _data and runs it once for
// every row that one adds. Q_OBJECT in a source file needs the .moc include at the end, after this
// class.
class TestBatch : public QObject {
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void threadBudgets_data();
    void threadBudgets();
    void usableCpus();
    void endBoxes_data();
    void endBoxes();
    void endNotice_data();
    void endNotice();
};

// Each row gives the slots, the tokens to start with, the events to feed and the complete log,
// from the first "waiting" to the "end" line. An action too many, missing or out of order fails
// the row.
void TestBatch::events_data()
{
    QTest::addColumn<int>("jobSlots");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");

    // Every row is reported as waiting, in list order, before the first job starts.
    const QStringList waiting3{"0:waiting", "1:waiting", "2:waiting"};

    // "ok 0" gives the result, the state and the start of row 1 in one go. After "fail 1" row 2
    // starts only with "closed". The end has no list, since the failure already had its box.
    QTest::newRow("one slot: one job after another, the box before the next")
        << 1 << QStringList{"f0", "f1", "f2"} << QStringList{"ok 0", "fail 1", "closed", "ok 2"}
        << waiting3 + QStringList{"decode 0 a.mp3 1", "0=a.mp3",  "0:done",
                                  "decode 1 b.mp3 1", "1:failed", "box " + Box("/in/b.flv"),
                                  "decode 2 c.mp3 1", "2=c.mp3",  "2:done",
                                  "end failed"};
    QTest::newRow("one slot: the last job's box, then the end")
        << 1 << QStringList{"f0", "f1"} << QStringList{"ok 0", "fail 1", "closed"}
        << QStringList{"0:waiting",        "1:waiting", "decode 0 a.mp3 1",        "0=a.mp3",   "0:done",
                       "decode 1 b.mp3 1", "1:failed",  "box " + Box("/in/b.flv"), "end failed"};
    // Row 2 gets both threads: when the box closes, row 1 has ended too and no other job is left
    // to share the two slots.
    QTest::newRow("side by side: a box holds new jobs while the other runs on")
        << 2 << QStringList{"f0", "f1", "f2"} << QStringList{"fail 0", "ok 1", "closed", "ok 2"}
        << waiting3 + QStringList{"decode 0 a.mp3 1", "decode 1 b.mp3 1",
                                  "0:failed",         "box " + Box("/in/a.flv"),
                                  "1=b.mp3",          "1:done",
                                  "decode 2 c.mp3 2", "2=c.mp3",
                                  "2:done",           "end failed"};
    // "fail 1" logs only the state, because the box of row 0 is still open. The first "closed"
    // brings up the box of row 1 and the second ends the batch.
    QTest::newRow("two failures while a box is open: one box after the other")
        << 3 << QStringList{"f0", "f1", "f2"} << QStringList{"fail 0", "fail 1", "ok 2", "closed", "closed"}
        << waiting3
               + QStringList{"decode 0 a.mp3 1",        "decode 1 b.mp3 1", "decode 2 c.mp3 1", "0:failed",
                             "box " + Box("/in/a.flv"), "1:failed",         "2=c.mp3",          "2:done",
                             "box " + Box("/in/b.flv"), "end failed"};
    // "list 2" counts row 1, whose box was still waiting when the first was ticked, and row 2,
    // which failed afterwards. Row 0 is left out, having been shown.
    QTest::newRow("quiet: the box open when ticked was the last")
        << 2 << QStringList{"f0", "f1", "f2"} << QStringList{"fail 0", "fail 1", "quiet", "fail 2"}
        << waiting3
               + QStringList{"decode 0 a.mp3 1", "decode 1 b.mp3 1", "0:failed", "box " + Box("/in/a.flv"),
                             "1:failed",         "decode 2 c.mp3 2", "2:failed", "end failed list 2"};
    // Row 1 has already ended, so it is not abandoned. The end comes in the same event as the
    // abandons, without waiting for the decoders to report, and the abandoned rows get no new
    // state in the log.
    QTest::newRow("stop with several running: every decoder goes at once")
        << 3 << QStringList{"f0", "f1", "f2", "f3"} << QStringList{"ok 1", "stop"}
        << QStringList{"0:waiting",        "1:waiting",        "2:waiting", "3:waiting",  "decode 0 a.mp3 1",
                       "decode 1 b.mp3 1", "decode 2 c.mp3 1", "1=b.mp3",   "1:done",     "decode 3 d.mp3 1",
                       "abandon 0",        "abandon 2",        "abandon 3", "end stopped"};
    // The decoder is dropped at once, but the cancelled download must report "unwound 1" before
    // the end. That the batch has not ended earlier is checked in events(), before that event is
    // fed.
    QTest::newRow("stop during a download: the end waits for the transfer")
        << 2 << QStringList{"f0", "p1"} << QStringList{"stop", "unwound 1"}
        << QStringList{"0:waiting", "1:waiting", "decode 0 a.mp3 1", "1:downloading",
                       "fetch 1",   "abandon 0", "cancel 1",         "end stopped"};
    // Row 2 takes over the freed slot with one thread, since row 1 still holds the other. A
    // skipped row counts as a failure at the end: "end failed list 1".
    QTest::newRow("skip one of several: the others go on")
        << 2 << QStringList{"f0", "f1", "f2"} << QStringList{"skip 0", "ok 1", "ok 2"}
        << waiting3 + QStringList{"decode 0 a.mp3 1", "decode 1 b.mp3 1", "0:skipped", "abandon 0",
                                  "decode 2 c.mp3 1", "1=b.mp3",          "1:done",    "2=c.mp3",
                                  "2:done",           "end failed list 1"};
    QTest::newRow("skip during a download: the next job once it has unwound")
        << 1 << QStringList{"p0", "f1"} << QStringList{"skip 0", "unwound 0", "ok 1"}
        << QStringList{"0:waiting", "1:waiting",        "0:downloading", "fetch 0", "0:skipped",
                       "cancel 0",  "decode 1 b.mp3 1", "1=b.mp3",       "1:done",  "end failed list 1"};
    // After the page failure row 3 never starts, though a slot is free, and its last state stays
    // "waiting". The message is kept back for the end action instead of getting a box of its own.
    QTest::newRow("a page fails while conversions run: they finish, then its box")
        << 3 << QStringList{"f0", "f1", "p2", "f3"} << QStringList{"pagefail 2", "ok 0", "ok 1"}
        << QStringList{"0:waiting",        "1:waiting",
                       "2:waiting",        "3:waiting",
                       "decode 0 a.mp3 1", "decode 1 b.mp3 1",
                       "2:downloading",    "fetch 2",
                       "2:failed",         "0=a.mp3",
                       "0:done",           "1=b.mp3",
                       "1:done",           "end failed box page box"};
    // Unlike a decoder's failure, which shows a box and lets the batch go on, this one leaves row
    // 2 unstarted.
    QTest::newRow("one slot: a page failure ends the batch at once")
        << 1 << QStringList{"f0", "p1", "f2"} << QStringList{"ok 0", "pagefail 1"}
        << QStringList{
               "0:waiting", "1:waiting",     "2:waiting", "decode 0 a.mp3 1", "0=a.mp3",
               "0:done",    "1:downloading", "fetch 1",   "1:failed",         "end failed box page box"};
    // The box that was shown is not listed again.
    QTest::newRow("quiet: a page failure goes into the list")
        << 1 << QStringList{"f0", "p1"} << QStringList{"fail 0", "quiet", "pagefail 1"}
        << QStringList{"0:waiting",
                       "1:waiting",
                       "decode 0 a.mp3 1",
                       "0:failed",
                       "box " + Box("/in/a.flv"),
                       "1:downloading",
                       "fetch 1",
                       "1:failed",
                       "end failed list 1"};
    // The output is t.mp3 because Feed() gives every download the title "t". Row 1 takes the
    // second slot once its video is in, so row 2 has to wait for "ok 0".
    QTest::newRow("a download beside conversions; its conversion joins them")
        << 2 << QStringList{"f0", "p1", "f2"} << QStringList{"got 1", "ok 0", "ok 1", "ok 2"}
        << waiting3 + QStringList{"decode 0 a.mp3 1", "1:downloading", "fetch 1",          "decode 1 t.mp3 1",
                                  "0=a.mp3",          "0:done",        "decode 2 c.mp3 1", "1=t.mp3",
                                  "1:done",           "2=c.mp3",       "2:done",           "end ok"};
    // "got 2" logs nothing: both slots are taken by rows 0 and 1. The decoder of row 2 starts when
    // "ok 0" frees one, ahead of row 3.
    QTest::newRow("a download needs no core: beside two conversions, its job waits for one")
        << 2 << QStringList{"f0", "f1", "p2", "f3"} << QStringList{"got 2", "ok 0", "ok 1", "ok 2", "ok 3"}
        << QStringList{"0:waiting",     "1:waiting",        "2:waiting",
                       "3:waiting",     "decode 0 a.mp3 1", "decode 1 b.mp3 1",
                       "2:downloading", "fetch 2",          "0=a.mp3",
                       "0:done",        "decode 2 t.mp3 1", "1=b.mp3",
                       "1:done",        "decode 3 d.mp3 1", "2=t.mp3",
                       "2:done",        "3=d.mp3",          "3:done",
                       "end ok"};
    // "abandon 2" is asked for although no decoder of row 2 was started, so the receiver of this
    // action must expect a row that has only its downloaded video.
    QTest::newRow("skip a job waiting for a core: its video goes")
        << 2 << QStringList{"f0", "f1", "p2"} << QStringList{"got 2", "skip 2", "ok 0", "ok 1"}
        << QStringList{"0:waiting",     "1:waiting", "2:waiting", "decode 0 a.mp3 1", "decode 1 b.mp3 1",
                       "2:downloading", "fetch 2",   "2:skipped", "abandon 2",        "0=a.mp3",
                       "0:done",        "1=b.mp3",   "1:done",    "end failed list 1"};
    QTest::newRow("stop with a job waiting for a core")
        << 2 << QStringList{"f0", "f1", "p2"} << QStringList{"got 2", "stop"}
        << QStringList{"0:waiting",        "1:waiting",     "2:waiting",  "decode 0 a.mp3 1",
                       "decode 1 b.mp3 1", "2:downloading", "fetch 2",    "abandon 0",
                       "abandon 1",        "abandon 2",     "end stopped"};
    // Row 1 is fetched only after "got 0", and row 2 starts only after "got 1", though a slot was
    // free. Both titles are "t", and row 1 becomes t(1).mp3 before t.mp3 exists, so a name counts
    // as taken once a running job has it.
    QTest::newRow("one download at a time; no later row starts before it has its name")
        << 3 << QStringList{"p0", "p1", "f2"} << QStringList{"got 0", "got 1", "ok 0", "ok 1", "ok 2"}
        << waiting3 + QStringList{"0:downloading",    "fetch 0", "decode 0 t.mp3 1",
                                  "1:downloading",    "fetch 1", "decode 1 t(1).mp3 1",
                                  "decode 2 c.mp3 1", "0=t.mp3", "0:done",
                                  "1=t(1).mp3",       "1:done",  "2=c.mp3",
                                  "2:done",           "end ok"};
    // clip(1).mp3 is given out while clip.mp3 is not yet written, and row 2 gets clip(2).mp3 while
    // row 0 still runs. The names follow the order of the rows, not the order in which jobs end.
    QTest::newRow("names: the earlier row gets clip.mp3 though the later ends first")
        << 2 << QStringList{"c0", "c1", "c2"} << QStringList{"ok 1", "ok 0", "ok 2"}
        << waiting3
               + QStringList{"decode 0 clip.mp3 1",
                             "decode 1 clip(1).mp3 1",
                             "1=clip(1).mp3",
                             "1:done",
                             "decode 2 clip(2).mp3 1",
                             "0=clip.mp3",
                             "0:done",
                             "2=clip(2).mp3",
                             "2:done",
                             "end ok"};
    // Here each earlier MP3 already exists when the next name is chosen, yet the three names match
    // those of the row above.
    QTest::newRow("names: one slot gives the same names")
        << 1 << QStringList{"c0", "c1", "c2"} << QStringList{"ok 0", "ok 1", "ok 2"}
        << waiting3
               + QStringList{"decode 0 clip.mp3 1",
                             "0=clip.mp3",
                             "0:done",
                             "decode 1 clip(1).mp3 1",
                             "1=clip(1).mp3",
                             "1:done",
                             "decode 2 clip(2).mp3 1",
                             "2=clip(2).mp3",
                             "2:done",
                             "end ok"};
    // Row 0 may finish, but row 2 is never started, and the message comes with the end.
    QTest::newRow("a decoder that cannot start ends the batch once the others are done")
        << 2 << QStringList{"f0", "f1", "f2"} << QStringList{"nostart 1", "ok 0"}
        << waiting3 + QStringList{"decode 0 a.mp3 1", "decode 1 b.mp3 1",
                                  "1:failed",         "0=a.mp3",
                                  "0:done",           "end failed box " + Texts::CantStartDecoder};
    // "ok 0" is logged while the question is open, but row 1 starts only with "answer".
    QTest::newRow("the stop question holds new jobs until it is answered")
        << 1 << QStringList{"f0", "f1"} << QStringList{"ask", "ok 0", "answer", "ok 1"}
        << QStringList{"0:waiting",        "1:waiting", "decode 0 a.mp3 1", "0=a.mp3", "0:done",
                       "decode 1 b.mp3 1", "1=b.mp3",   "1:done",           "end ok"};
    // A note leaves the batch a success: the row still gets its result, and the end carries one
    // note and no failure.
    QTest::newRow("a note: converted, listed at the end")
        << 2 << QStringList{"f0", "f1"} << QStringList{"note 1", "ok 0"}
        << QStringList{"0:waiting", "1:waiting", "decode 0 a.mp3 1", "decode 1 b.mp3 1", "1=b.mp3",
                       "1:noted",   "0=a.mp3",   "0:done",           "end ok notes 1"};
    // The log speaks of rows 1 and 3, the numbers in the tokens, not of places 0 and 1 in the
    // list.
    QTest::newRow("retry: only its rows, in their order")
        << 2 << QStringList{"f1", "f3"} << QStringList{"ok 3", "ok 1"}
        << QStringList{"1:waiting",        "3:waiting", "decode 1 b.mp3 1",
                       "decode 3 d.mp3 1", "3=d.mp3",   "3:done",
                       "1=b.mp3",          "1:done",    "end ok"};
}

void TestBatch::events()
{
    QFETCH(int, jobSlots);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    Harness h;
    h.Start(rows, jobSlots);
    for (const QString &event : script) {
        // The log does not show which event caused a line, so this is what catches a batch that
        // ends too early, such as before a cancelled download has unwound.
        QVERIFY2(!h.batch.Idle(), qPrintable("ended before " + event));
        h.Feed(event);
    }
    QCOMPARE(h.log, expected);
    QVERIFY(h.batch.Idle());
    QVERIFY(h.maxThreadsInUse <= jobSlots);
}

// The numbers fit free slots divided by jobs not yet started, rounded down but at least 1. Three
// jobs on four cores: 4/3 gives 1, then 3/2 gives 1, then 2/1 gives 2.
void TestBatch::threadBudgets_data()
{
    QTest::addColumn<int>("jobSlots");
    QTest::addColumn<int>("jobs");
    // The threads each job got, in the order they started, when the earliest
    // running job always ends first.
    QTest::addColumn<QList<int>>("budgets");
    QTest::newRow("one core") << 1 << 3 << QList<int>{1, 1, 1};
    QTest::newRow("a long file alone takes every core") << 8 << 1 << QList<int>{8};
    QTest::newRow("two files share four cores") << 4 << 2 << QList<int>{2, 2};
    QTest::newRow("three files on four cores: the last takes what is left") << 4 << 3 << QList<int>{1, 1, 2};
    QTest::newRow("more files than cores: one each, and the last ones too")
        << 4 << 6 << QList<int>{1, 1, 1, 1, 1, 1};
    // Round brackets make twenty elements of value 1; braces would make a list of the two numbers
    // 20 and 1.
    QTest::newRow("fifteen cores, twenty files") << 15 << 20 << QList<int>(20, 1);
}

void TestBatch::threadBudgets()
{
    QFETCH(int, jobSlots);
    QFETCH(int, jobs);
    QFETCH(QList<int>, budgets);
    Harness h;
    QStringList rows;
    for (int i = 0; i < jobs; ++i)
        rows << QStringLiteral("f%1").arg(i);
    h.Start(rows, jobSlots);
    QList<int> got;
    int ended = 0;
    // The limit of 1000 rounds turns a batch that never ends into a failure of the last check
    // instead of a hang.
    for (int guard = 0; !h.batch.Idle() && guard < 1000; ++guard) {
        // What runs uses at most the slots, and all of them while enough jobs are left.
        int inUse = 0;
        for (const auto &[row, threads] : h.batch.Budgets())
            inUse += threads;
        QVERIFY(inUse <= jobSlots);
        // With 4 slots and 6 jobs this holds for 6, 5 and 4 jobs left. With 3 left, one thread
        // each leaves a slot empty, as running decoders keep the threads they started with.
        if (jobs - ended >= jobSlots)
            QCOMPARE(inUse, jobSlots);
        // There is a running row to take: the rows are all files and each ends well, so no
        // download or box can keep the batch busy without a decoder.
        h.Feed(QStringLiteral("ok %1").arg(h.batch.RunningRows().first()));
        ++ended;
    }
    // Fields count from 0, so field 3 of "decode 2 c.mp3 2" is the threads. This relies on file
    // names without spaces.
    for (const QString &line : std::as_const(h.log))
        if (line.startsWith(u"decode"))
            got << line.section(u' ', 3).toInt();
    QCOMPARE(got, budgets);
    QVERIFY(h.batch.Idle());
}

void TestBatch::usableCpus()
{
    // The expected count comes from this thread's own affinity mask, not from the machine's number
    // of CPUs, so the test also holds in a restricted environment.
    cpu_set_t set;
    CPU_ZERO(&set);
    QCOMPARE(sched_getaffinity(0, sizeof set, &set), 0);
    QCOMPARE(UsableCpuCount(), CPU_COUNT(&set));
    // Held to one CPU, as under taskset -c 0.
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU of the allowed set, because CPU 0 need not be in it.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    // The count is kept and the old mask restored before comparing. QCOMPARE returns from the
    // function when it fails, and the tests after this one would then run on a single CPU.
    const int held = UsableCpuCount();
    QCOMPARE(sched_setaffinity(0, sizeof set, &set), 0);
    QCOMPARE(held, 1);
}

// The inputs of EndBoxes() and the boxes expected from it, in the order they are shown.
void TestBatch::endBoxes_data()
{
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("quietFailures");
    // Each box as "info" or "error", "+copy" when its text can be selected, then its text.
    QTest::addColumn<QStringList>("boxes");
    const QString success = QStringLiteral("Success conversion, MP3 files save in output folder.");
    const QString noted =
        QStringLiteral("These jobs were converted, with a note:\n\n\"a.flv\": n1\n\"b.flv\": n2");
    // Notes and failures arrive as finished lines; the box puts a heading and an empty line before
    // them and joins them with line breaks.
    const QStringList notes{"\"a.flv\": n1", "\"b.flv\": n2"};
    const QString failed = QStringLiteral("These jobs could not be converted:\n\n\"c.flv\": bad");
    const QStringList quiet{"\"c.flv\": bad"};
    QTest::newRow("success") << true << QString() << QStringList() << QStringList()
                             << QStringList{"info " + success};
    QTest::newRow("success with notes, in the same box")
        << true << QString() << notes << QStringList() << QStringList{"info " + success + "\n\n" + noted};
    QTest::newRow("success says nothing of quiet failures")
        << true << QString() << QStringList() << quiet << QStringList{"info " + success};
    // With no success, no error text and both lists empty there is nothing to tell, so the
    // expected list is empty.
    QTest::newRow("stopped: no box") << false << QString() << QStringList() << QStringList() << QStringList();
    QTest::newRow("ended by an error")
        << false << "Can't convert." << QStringList() << QStringList() << QStringList{"error Can't convert."};
    QTest::newRow("quiet failures, to copy")
        << false << QString() << QStringList() << quiet << QStringList{"error+copy " + failed};
    // Failures come before notes, and one failure is enough to make it an error box; notes alone
    // give an information box.
    QTest::newRow("quiet failures and notes in one box")
        << false << QString() << notes << quiet << QStringList{"error+copy " + failed + "\n\n" + noted};
    QTest::newRow("notes alone, to copy")
        << false << QString() << notes << QStringList() << QStringList{"info+copy " + noted};
    // The error text keeps a box of its own, whose text cannot be selected; the lists follow in a
    // second one.
    QTest::newRow("the error first, then the list")
        << false << "Can't convert." << notes << quiet
        << QStringList{"error Can't convert.", "error+copy " + failed + "\n\n" + noted};
    QTest::newRow("the error first, then the notes")
        << false << "Can't convert." << notes << QStringList()
        << QStringList{"error Can't convert.", "info+copy " + noted};
}

void TestBatch::endBoxes()
{
    QFETCH(bool, succeeded);
    QFETCH(QString, failure);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, quietFailures);
    QStringList shown;
    for (const EndBox &box : EndBoxes(succeeded, failure, notes, quietFailures))
        shown << QLatin1String(box.error ? "error" : "info") + QLatin1String(box.selectable ? "+copy " : " ")
                     + box.text;
    // QTEST fetches the "boxes" column by itself, which is why it has no QFETCH above.
    QTEST(shown, "boxes");
}

void TestBatch::endNotice_data()
{
    // Each row "MP3|phase": an empty MP3 for a job that made none; phase "noted" for a note.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("all converted") << QStringList{"/o/a.mp3|", "/o/b.mp3|"} << "2 files converted"
                                   << "/o/a.mp3";
    QTest::newRow("one file") << QStringList{"/o/a.mp3|"} << "1 file converted"
                              << "/o/a.mp3";
    // The count is 2 of 3, and the file shown is the first that exists, here from the second row.
    // When every row has an MP3 the text leaves out the "of".
    QTest::newRow("some failed, the first MP3 shown")
        << QStringList{"|", "/o/b.mp3|", "/o/c.mp3|"} << "2 of 3 files converted"
        << "/o/b.mp3";
    QTest::newRow("none converted") << QStringList{"|", "|"} << "0 of 2 files converted" << QString();
    QTest::newRow("with notes") << QStringList{"/o/a.mp3|noted", "/o/b.mp3|", "/o/c.mp3|noted"}
                                << "3 files converted, 2 with a note"
                                << "/o/a.mp3";
    // The first row has no MP3, so it counts neither as converted nor among the notes, and the
    // text has no "with a note".
    QTest::newRow("a note without an MP3 does not count")
        << QStringList{"|noted", "/o/b.mp3|"} << "1 of 2 files converted"
        << "/o/b.mp3";
}

void TestBatch::endNotice()
{
    QFETCH(QStringList, rows);
    std::vector<EndRow> ended;
    for (const QString &row : rows) {
        // split() keeps empty parts, so "|" gives two empty strings and part.at(1) exists for
        // every row with a bar in it.
        const QStringList part = row.split(u'|');
        // A job that failed is passed with phase None as well; only its empty MP3 tells it from a
        // converted one.
        ended.push_back({part.at(0), part.at(1) == u"noted" ? JobPhase::Noted : JobPhase::None});
    }
    const EndNotice notice = BatchEndNotice(ended);
    QTEST(notice.text, "text");
    QTEST(notice.shown, "shown");
}

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
