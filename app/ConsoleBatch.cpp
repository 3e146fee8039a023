/*
 * Runs a conversion batch on the Qt event loop without a window. RunConsoleBatch checks the
 * request, builds the rows and starts a ConsoleBatch, whose Batch member decides what comes next
 * and hands out actions for CarryOut to perform. The end of a decoder or a download is reported
 * back to the Batch and queues another step, which may bring more actions. An End action, or a
 * termination signal that leaves the Batch idle, leads to Finish, which leaves the event loop; the
 * exit status is then worked out from the recorded signal and failure flag.
 */
#include "app/ConsoleBatch.h"

#include "app/CommandLine.h"
#include "app/ConsoleOutput.h"
#include "app/JobSource.h"
#include "app/TerminationSignals.h"
#include "app/Texts.h"
#include "common/UniqueFd.h"
#include "conversion/Batch.h"
#include "conversion/DecoderCheck.h"
#include "conversion/DecoderJob.h"
#include "conversion/DecoderStop.h"
#include "conversion/OutputNaming.h"
#include "conversion/PipeText.h"
#include "conversion/ProgressText.h"
#include "pagefetch/HttpClient.h"
#include "pagefetch/PageDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How often running decoders' words are read, as the window's ticks do.
constexpr int kPollMs = 100;
// Past the stopper's grace: it kills at the grace, then the kernel reaps.
constexpr int kStopMarginMs = 400;
constexpr std::int32_t kReadChunk = 64 * 1024;

// One started decoder with what must be held while it runs. StartDecoder makes it, m_jobs owns it,
// and it goes in Ended or Abandon, so a raw pointer to it is good only until Release.
struct ConsoleJob {
    int row = -1;
    QString output;
    // A page job's downloaded video, deleted whenever the job ends.
    QString tempVideo;
    QString part;
    DecoderProcess process;
    UniqueFd outRead;
    // Nothing is written through this end here; it is only held open until the job goes.
    UniqueFd inWrite;
    std::unique_ptr<QSocketNotifier> endNotifier;
    DecoderOutput said;
};

class ConsoleBatch {
public:
    ConsoleBatch(const ConsoleSettings &settings, bool quiet)
        : m_settings(settings)
        , m_output(quiet, ::isatty(STDERR_FILENO) == 1)
        , m_stopper(kDecoderGraceMs)
        , m_download(m_client, settings.siteBase)
    {
        m_client.ApplySettings();
        m_client.SetTimeouts(settings.connectTimeoutSec, settings.stallTimeoutSec);
        // A page job's download fills the first half of its row's progress: 100 percent gives 100
        // / 200.0 = 0.5. Read places the decoder's share in the second half.
        m_download.OnProgress = [this](int percent) {
            if (m_downloadRow >= 0)
                m_batch.Progress(m_downloadRow, percent / 200.0);
            ShowProgress(false);
        };
        m_poll.setInterval(kPollMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        QObject::connect(&m_signals, &TerminationSignals::Received, [this](int n) { Terminate(n); });
    }

    ~ConsoleBatch()
    {
        // Covers jobs still listed when the event loop has ended, as Ended and Abandon delete the
        // video of each job they release.
        for (const auto &job : m_jobs)
            if (!job->tempVideo.isEmpty())
                QFile::remove(job->tempVideo);
    }

    int Run(const QList<BatchRow> &rows, const QString &outputDir)
    {
        m_rows = rows;
        m_output.Start(rows.size());
        m_clock.start();
        const int jobSlots = m_settings.jobSlots > 0 ? m_settings.jobSlots : UsableCpuCount();
        m_batch.Start(rows, outputDir, jobSlots, PathTaken, m_settings.maxOutputNumber, 0);
        ShowProgress(true);
        // The first step is only posted here; it runs once exec() below has the event loop going,
        // so an exit asked for by that step takes effect.
        QueueStep();
        return QCoreApplication::exec();
    }

    bool Failed() const { return m_failed; }
    int Signal() const { return m_signal; }

private:
    void QueueStep()
    {
        // Several reports before the next turn of the event loop share one step. Queuing it also
        // keeps the Batch from being stepped in the middle of the caller's own work.
        if (m_stepDue)
            return;
        m_stepDue = true;
        QMetaObject::invokeMethod(
            qApp, [this] { Step(); }, Qt::QueuedConnection);
    }

    void Step()
    {
        // Cleared before the step, so a request made while the actions are carried out queues a
        // fresh step instead of being lost.
        m_stepDue = false;
        m_batch.Step();
        CarryOutAll();
    }

    void CarryOutAll()
    {
        // The Batch is asked again after each action, so actions that come from handling one, such
        // as BoxClosed() after a failure line, are carried out in the same pass.
        while (std::optional<BatchAction> action = m_batch.TakeAction())
            CarryOut(*action);
    }

    void CarryOut(const BatchAction &a)
    {
        switch (a.kind) {
        case BatchAction::SetRowState: RowState(a.row, a.state); break;
        case BatchAction::SetRowResult:
            // The batch's start clears each row's result; a result ends its row.
            m_output.SetResult(IndexOf(a.row), a.output);
            break;
        case BatchAction::StartDecoder: StartDecoder(a); break;
        case BatchAction::StartDownload: StartDownload(a); break;
        case BatchAction::CancelDownload: m_download.Cancel(); break;
        case BatchAction::AbandonDecoder: Abandon(a.row); break;
        case BatchAction::ShowFailureBox:
            // Nobody answers a box here: its text is the line, and the batch goes on.
            m_output.Say(a.text);
            m_batch.BoxClosed(false);
            break;
        case BatchAction::End: End(a); break;
        }
    }

    // Turns the Batch's row number into the position in m_rows, which is what ConsoleOutput counts
    // by. It gives -1 for a row that is not in this batch.
    int IndexOf(int row) const
    {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).row == row)
                return i;
        return -1;
    }

    void RowState(int row, const JobState &state)
    {
        const int index = IndexOf(row);
        if (index < 0)
            return;
        switch (state.phase) {
        case JobPhase::Failed:
            m_output.Say(Texts::FailedJob(m_rows.at(index).source, Texts::JobStateText(state)));
            m_output.Ended(index);
            break;
        case JobPhase::Noted:
            // Unlike a failure, a note does not end the row here: the MP3's path from SetRowResult
            // does that, and ending it early could let the output pass the row before its path is
            // known.
            m_output.Say(Texts::FailedJob(m_rows.at(index).source, Texts::JobStateText(state)));
            break;
        case JobPhase::Skipped:
        case JobPhase::Stopped:
        case JobPhase::NotStarted: m_output.Ended(index); break;
        default: break;
        }
    }

    void StartDecoder(const BatchAction &a)
    {
        auto job = std::make_unique<ConsoleJob>();
        job->row = a.row;
        job->output = a.output;
        if (m_rows.at(IndexOf(a.row)).page) {
            // For a page row the source is the downloaded video. The job takes over its deletion
            // here, and m_handedVideo is cleared so that End does not delete the file under a
            // running decoder.
            job->tempVideo = a.source;
            m_handedVideo.clear();
        }
        std::optional<StartedDecoder> started =
            StartDecoderRun({m_settings.decoder, a.source, a.output, a.threads});
        if (!started) {
            if (!job->tempVideo.isEmpty())
                QFile::remove(job->tempVideo);
            // The job was never put in m_jobs, so nothing else would delete its video or report
            // its end.
            m_batch.DecoderNotStarted(a.row);
            QueueStep();
            return;
        }
        job->process = std::move(started->process);
        job->outRead = std::move(started->outRead);
        job->inWrite = std::move(started->inWrite);
        job->part = started->part;
        // Without a descriptor to watch there is no notifier, and the end is noticed by Poll
        // within about kPollMs.
        if (job->process.EndFd() >= 0) {
            job->endNotifier = std::make_unique<QSocketNotifier>(job->process.EndFd(), QSocketNotifier::Read);
            // The row is captured, not the job: Ended looks the job up again and does nothing if
            // it has already been released.
            const int row = a.row;
            QObject::connect(job->endNotifier.get(), &QSocketNotifier::activated,
                             [this, row] { Ended(row); });
        }
        m_jobs.push_back(std::move(job));
        if (!m_poll.isActive())
            m_poll.start();
        m_batch.DecoderStarted(a.row);
    }

    ConsoleJob *JobOf(int row)
    {
        for (const auto &job : m_jobs)
            if (job->row == row)
                return job.get();
        return nullptr;
    }

    void Release(ConsoleJob *job)
    {
        // This destroys the job, so the pointer passed in must not be used afterwards. The poll
        // timer stops with the last job and StartDecoder starts it again.
        std::erase_if(m_jobs, [job](const auto &owned) { return owned.get() == job; });
        if (m_jobs.empty())
            m_poll.stop();
    }

    void Read(ConsoleJob &job)
    {
        const QString text = ReadPipeText(job.outRead.get(), kReadChunk);
        if (text.isEmpty())
            return;
        job.said.Add(text);
        // The duration comes from everything said so far, so a chunk that holds only a position
        // can still give a percentage. For a page job at 40 percent the row gets 0.5 + 0.4 / 2 =
        // 0.7; for a file job it gets 0.4.
        if (const std::optional<int> percent = ProgressPercent(text, job.said.Duration())) {
            const double part = *percent / 100.0;
            m_batch.Progress(job.row, m_rows.at(IndexOf(job.row)).page ? 0.5 + part / 2 : part);
        }
    }

    void Poll()
    {
        // The row numbers are copied first because Ended erases from m_jobs, which would break a
        // loop running over it. Each job is then looked up anew.
        std::vector<int> rows;
        for (const auto &job : m_jobs)
            rows.push_back(job->row);
        for (int row : rows) {
            ConsoleJob *job = JobOf(row);
            if (!job)
                continue;
            Read(*job);
            // Without a pidfd, or should its notice come before the child can be reaped.
            if (!job->process.StillActive())
                Ended(row);
        }
        ShowProgress(false);
    }

    // Reached from the notifier and from Poll, whichever sees the end first. The later call finds
    // no job and returns, so an end is reported to the Batch once.
    void Ended(int row)
    {
        ConsoleJob *job = JobOf(row);
        if (!job)
            return;
        // The descriptor of an ended process stays readable, so an enabled notifier would fire
        // again and again. If the process still counts as active below, Poll picks up the end
        // later.
        if (job->endNotifier)
            job->endNotifier->setEnabled(false);
        if (job->process.StillActive())
            return;
        // Its last words, all of them: the pipe holds what it said before it ended.
        for (int i = 0; i < 1024 && job->outRead.valid(); ++i) {
            const QString text = ReadPipeText(job->outRead.get(), kReadChunk);
            if (text.isEmpty())
                break;
            job->said.Add(text);
        }
        // The verdict needs the job's paths and collected text, so it is taken before Release
        // destroys them; the code after that uses only the row and the verdict.
        const DecoderVerdict verdict =
            JudgeDecoderEnd(job->process.ExitedWithSuccess(), job->process.EndSignal(), job->output,
                            job->part, job->said.Text());
        if (!job->tempVideo.isEmpty())
            QFile::remove(job->tempVideo);
        job->process.Release();
        Release(job);
        m_batch.DecoderEnded(row, verdict.succeeded, verdict.said);
        ShowProgress(true);
        QueueStep();
    }

    void Abandon(int row)
    {
        ConsoleJob *job = JobOf(row);
        if (!job) {
            // Downloaded and waiting for a core: only its video is held.
            if (!m_handedVideo.isEmpty())
                QFile::remove(std::exchange(m_handedVideo, {}));
            return;
        }
        // The notifier goes first, as it watches a descriptor of the process that is moved away
        // below, and it must not report an end for an abandoned row.
        job->endNotifier.reset();
        job->outRead.reset();
        job->inWrite.reset();
        if (!job->tempVideo.isEmpty())
            QFile::remove(job->tempVideo);
        job->tempVideo.clear();
        // The stopper takes over the process together with the partial and final output paths, and
        // Finish waits for it. A pid of 0 means there is no process to hand over.
        if (job->process.Pid() != 0)
            m_stopper.Stop(std::move(job->process), {job->part, job->output});
        Release(job);
    }

    void StartDownload(const BatchAction &a)
    {
        // A single row number is enough because one download runs at a time; OnProgress uses it to
        // credit the right row. The callback keeps its own copy, as this field may have changed by
        // the time it is heard.
        m_downloadRow = a.row;
        m_download.Start(a.source, [this, row = a.row](const PageDownloadResult &result) {
            // Cancel() may end it inside a step: the owner hears of it after that step.
            QMetaObject::invokeMethod(
                qApp, [this, row, result] { Downloaded(row, result); }, Qt::QueuedConnection);
        });
    }

    void Downloaded(int row, const PageDownloadResult &result)
    {
        // Reset before anything is reported, so that later progress is not credited to a row whose
        // download is over.
        m_downloadRow = -1;
        if (result.downloaded) {
            m_batch.Downloaded(row, result.video, result.title, result.bytes);
            // Its decoder takes the video over; without a name for its MP3 it
            // goes now, and a stop before its decoder starts takes it at the end.
            if (!m_batch.IsRunning(row) || m_batch.StopAsked())
                QFile::remove(result.video);
            else
                m_handedVideo = result.video;
        } else if (result.box.isEmpty()) {
            // An empty box text marks a download that ended without a failure to show; otherwise
            // both the reason and the text are passed on.
            m_batch.DownloadEnded(row);
        } else {
            m_batch.DownloadFailed(row, result.reason, result.box);
        }
        ShowProgress(true);
        QueueStep();
    }

    void Terminate(int signalNumber)
    {
        // Only the first signal counts; later ones change neither the exit status nor the stop
        // already under way.
        if (m_signal != 0)
            return;
        m_signal = signalNumber;
        m_batch.Stop();
        // The stop's actions are carried out at once instead of in a queued step. If End was among
        // them, m_finishing is already set and Finish is not called twice.
        CarryOutAll();
        if (m_batch.Idle() && !m_finishing)
            Finish();
    }

    void End(const BatchAction &end)
    {
        if (!end.text.isEmpty())
            m_output.Say(end.text);
        // A video whose decoder never started goes with the batch.
        if (!m_handedVideo.isEmpty())
            QFile::remove(std::exchange(m_handedVideo, {}));
        m_failed = !end.succeeded;
        // Results still held back are released first, then the final count is drawn, and only then
        // is the progress line closed; another order would leave text on the progress line.
        m_output.EndAll();
        ShowProgress(true);
        m_output.CloseProgress();
        Finish();
    }

    // Leaves once every stopped decoder and what it left have gone, bounded
    // by the stopper's grace.
    void Finish()
    {
        m_finishing = true;
        if (!m_stopper.Busy()) {
            // The code is 0 in each case here: RunConsoleBatch ignores it and asks Signal() and
            // Failed() instead.
            QCoreApplication::exit(0);
            return;
        }
        // Several decoders may be stopping, so each notice checks again whether any is left. The
        // timer below ends the wait even if no notice comes.
        QObject::connect(&m_stopper, &DecoderStopper::Gone, [this] {
            if (!m_stopper.Busy())
                QCoreApplication::exit(0);
        });
        QTimer::singleShot(kDecoderGraceMs + kStopMarginMs, [] { QCoreApplication::exit(0); });
    }

    void ShowProgress(bool now)
    {
        // Jobs ended, however; a stopped batch's stopped jobs are not among them.
        m_output.ShowProgress(m_batch.Finished(), now, [this]() -> std::optional<std::int64_t> {
            // The estimate is computed only if ConsoleOutput asks for it, which it does just
            // before drawing a terminal line. An idle batch has no time left to show.
            return m_batch.Idle() ? std::nullopt : m_batch.Estimate().MsLeft(m_clock.elapsed());
        });
    }

    ConsoleSettings m_settings;
    ConsoleOutput m_output;
    Batch m_batch;
    QList<BatchRow> m_rows;
    std::vector<std::unique_ptr<ConsoleJob>> m_jobs;
    TerminationSignals m_signals;
    DecoderStopper m_stopper;
    // Declared before m_download, which is constructed with it: members are built in this order
    // and destroyed in reverse.
    HttpClient m_client;
    PageDownload m_download;
    // -1 while no download is under way.
    int m_downloadRow = -1;
    // A downloaded video handed to the owner, until its decoder takes it.
    QString m_handedVideo;
    QTimer m_poll;
    QElapsedTimer m_clock;
    // True from the posting of a step until that step begins.
    bool m_stepDue = false;
    bool m_failed = false;
    bool m_finishing = false;
    int m_signal = 0;
};

int Usage(const QString &reason)
{
    PrintError(reason);
    return kExitUsage;
}

} // namespace

// Everything that can be refused is checked before the batch is made, so a usage error starts no
// download and no decoder. Bad usage gives 2; having no usable source or decoder gives 1.
int RunConsoleBatch(const TCommandLine &line, const ConsoleSettings &settings)
{
    if (!line.convert)
        return Usage(Texts::ConvertOnly);
    if (!line.outputGiven || line.output.isEmpty())
        return Usage(Texts::NoOutputGiven);
    if (line.sources.isEmpty())
        return Usage(Texts::NoSourceGiven);
    // Made absolute against the current folder: "out/../mp3" given in /home/u becomes
    // "/home/u/mp3".
    const QString outputDir = QDir::cleanPath(QDir::current().absoluteFilePath(line.output));
    if (!QFileInfo(outputDir).isDir())
        return Usage(Texts::OutputNotThere(outputDir));
    // Tried, not asked: access() says yes to root on a read-only mount.
    {
        // The probe file is removed when this block ends, before any job runs.
        QTemporaryFile probe(QDir(outputDir).filePath(QStringLiteral(".wavelark-XXXXXX")));
        if (!probe.open())
            return Usage(Texts::OutputNotWritable(outputDir));
    }

    // The sources as the job list takes them: a repeated one is one job.
    QList<BatchRow> rows;
    QStringList seen, skipped;
    for (const QString &source : line.sources) {
        const TJobSource job = ClassifySource(source, QDir::currentPath(), settings.siteBase);
        if (job.Kind == TSourceKind::Skipped) {
            skipped << source;
            continue;
        }
        // Compared after classification, so "a.flv" and "./a.flv" give the same absolute path and
        // make one job.
        if (seen.contains(job.Text))
            continue;
        seen << job.Text;
        const bool page = job.Kind == TSourceKind::Page;
        // Rows are numbered from 0 without gaps, as skipped and repeated sources take no number. A
        // page's size is not known yet and is given as 0.
        rows.append({int(rows.size()), page, job.Text, page ? 0 : QFileInfo(job.Text).size()});
    }
    if (!skipped.isEmpty())
        PrintError(QString(Texts::ArgumentsSkipped) + u'\n' + skipped.join(u'\n'));
    if (rows.isEmpty())
        return kExitFailed;

    const QString &decoder = settings.decoder;
    if (!QFileInfo(decoder).isFile() || !DecoderMarkersMatch(decoder, settings.decoderMarkers)) {
        PrintError(Texts::DecoderMissing);
        return kExitFailed;
    }

    ConsoleBatch batch(settings, line.quiet);
    batch.Run(rows, outputDir);
    // A signal outranks failures: SIGINT, number 2, gives 130 even if jobs failed before it.
    if (batch.Signal() != 0)
        return kExitSignalBase + batch.Signal();
    // Skipped arguments alone make the status 1, even when each remaining job was converted.
    return batch.Failed() || !skipped.isEmpty() ? kExitFailed : kExitConverted;
}
