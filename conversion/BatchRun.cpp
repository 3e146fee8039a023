#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/DecoderJob.h"
#include "conversion/JobDetails.h"
#include "conversion/OutputFile.h"
#include "conversion/OutputNaming.h"
#include "conversion/PipeText.h"
#include "conversion/ProgressText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <exception>
#include <utility>

namespace {
// Clears the tick's re-entry flag however the tick ends.
struct InTimerGuard {
    bool &flag;
    ~InTimerGuard() { flag = false; }
};
} // namespace

void TConvertForm::RunTick()
{
    // The timer's slot: nothing may escape into Qt's event loop. An error
    // that escapes a tick ends the batch, so the window does not stay busy
    // for good, and then shows its box.
    try {
        TimerTimer();
    } catch (const std::exception &e) {
        AbortBatch();
        ShowError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        AbortBatch();
        ShowError(Texts::UnexpectedError);
    }
    // An end that came in while a tick ran gets its ticks once that one is over.
    const bool endSeen =
        std::any_of(m_decoders.begin(), m_decoders.end(), [](const auto &job) { return job->endSeen; });
    if (endSeen && !FInTimer)
        QMetaObject::invokeMethod(this, &TConvertForm::RunEndTicks, Qt::QueuedConnection);
}

void TConvertForm::DecoderEnded(TDecoderJob *job)
{
    // The descriptor stays readable from now on: one notice is enough.
    job->endNotifier->setEnabled(false);
    job->endSeen = true;
    RunEndTicks();
}

void TConvertForm::RunEndTicks()
{
    // Inside a tick RunTick comes back for it.
    if (FInTimer)
        return;
    std::vector<pid_t> ended;
    for (const auto &job : m_decoders)
        if (job->endSeen)
            ended.push_back(job->process.Pid());
    if (ended.empty())
        return;
    for (const auto &job : m_decoders)
        job->endSeen = false;
    // The same two ticks the timer would run, without the wait between them:
    // the first shows what the decoders printed last, the second completes.
    RunTick();
    const bool left = std::any_of(m_decoders.begin(), m_decoders.end(), [&](const auto &job) {
        return std::find(ended.begin(), ended.end(), job->process.Pid()) != ended.end();
    });
    if (left)
        RunTick();
}

TDecoderJob *TConvertForm::DecoderOf(int row) const
{
    for (const auto &job : m_decoders)
        if (job->row == row)
            return job.get();
    return nullptr;
}

void TConvertForm::TimerTimer()
{
    if (FInTimer)
        return;
    FInTimer = true;
    InTimerGuard guard{FInTimer};
    // The window's messages run between ticks, in the event loop, never
    // inside one: a tick never waits on anything.
    if (StopIfRequested())
        return;

    // Each job by its own rules; a completion takes its job off the list.
    std::vector<TDecoderJob *> jobs;
    for (const auto &job : m_decoders)
        jobs.push_back(job.get());
    for (TDecoderJob *job : jobs) {
        const QString s = ReadPipeText(job->outRead.get(), FReadChunk);
        job->said.Add(s);
        // The end is looked for only in a tick that read nothing, so the
        // decoder's last words show before the job completes.
        if (s.isEmpty() && job->process.Pid() != 0 && !job->process.StillActive())
            CompleteJob(job);
        else if (!s.isEmpty())
            ShowProgress(job, s);
    }
    if (m_decoders.empty())
        Timer->stop();
}

void TConvertForm::ShowProgress(TDecoderJob *job, const QString &text)
{
    if (IsIdle())
        return;
    if (const std::optional<int> percent = ProgressPercent(text, job->said.Duration())) {
        QueueRowProgress(job->row, {JobPhase::Converting, *percent});
        // A page job is half download, half conversion.
        const double part = *percent / 100.0;
        m_batch.Progress(job->row, RowKind(job->row) == PageJob ? 0.5 + part / 2 : part);
        m_panelDue = true;
    }
    const std::optional<QString> size = ProgressSizeText(text);
    if (!size)
        return;
    job->status = Texts::Converting(job->display) + u' ' + *size;
    ShowStatusOf(job->row, job->status);
}

void TConvertForm::CompleteJob(TDecoderJob *job)
{
    const bool decoderSucceeded = job->process.ExitedWithSuccess();
    const int endSignal = job->process.EndSignal();
    const int row = job->row;
    const QString output = job->output;
    const QString part = job->part;
    // Read before the decoder's words go with it.
    const QString said = job->said.Text();
    SetRowDetails(row, DecoderMessages(said));
    job->process.Terminate();
    DeleteVideo(job->tempVideo);
    ReleaseDecoder(job);
    const DecoderVerdict verdict = JudgeDecoderEnd(decoderSucceeded, endSignal, output, part, said);
    const bool succeeded = verdict.succeeded;
    // What the job showed last stays on screen before its end does.
    FlushDisplay();
    m_batch.DecoderEnded(row, succeeded, verdict.said);
    // The next job and any box come from the event loop, after this tick.
    QueueStep();
}

void TConvertForm::QueueStep()
{
    if (m_afterJobDue)
        return;
    m_afterJobDue = true;
    QMetaObject::invokeMethod(this, &TConvertForm::AfterJob, Qt::QueuedConnection);
}

void TConvertForm::AfterJob()
{
    // A question or box is open: what the rows show goes on, the rest comes
    // again once it has closed.
    if (m_openPrompts > 0) {
        while (std::optional<BatchAction> action = m_batch.TakeAction()) {
            if (action->kind != BatchAction::SetRowState && action->kind != BatchAction::SetRowResult) {
                m_batch.PushFront(std::move(*action));
                break;
            }
            CarryOut(*action);
        }
        return;
    }
    if (!m_afterJobDue)
        return;
    m_afterJobDue = false;
    if (StopIfRequested())
        return;
    m_batch.Step();
    while (std::optional<BatchAction> action = m_batch.TakeAction()) {
        CarryOut(*action);
        // A stop that came while a box was open ends the batch before anything else.
        if (StopIfRequested())
            return;
    }
    SyncFields();
}

void TConvertForm::CarryOut(const BatchAction &a)
{
    switch (a.kind) {
    case BatchAction::SetRowState:
        FlushDisplay();
        SetRowState(a.row, a.state);
        m_panelDue = true;
        break;
    case BatchAction::SetRowResult: SetRowResult(a.row, a.output); break;
    case BatchAction::StartDecoder:
        ShowBatchPanel();
        // The fields describe the job being started, for the start alone.
        FJobIndex = a.row;
        FSourcePath = a.source;
        FOutputPath = a.output;
        FDisplayName = a.display;
        FThreadBudget = a.threads;
        FTempVideoPath = RowKind(a.row) == PageJob ? std::exchange(m_downloadedVideo, {}) : QString();
        StartDecoder();
        break;
    case BatchAction::StartDownload:
        ShowBatchPanel();
        FJobIndex = a.row;
        FSourcePath = a.source;
        FOutputPath.clear();
        FDisplayName.clear();
        FTempVideoPath.clear();
        ProcessVideoPage();
        break;
    case BatchAction::CancelDownload:
        // Its end comes back through the page job's steps, and so to the owner.
        m_skipRequested = true;
        m_pageDownload->Cancel();
        break;
    case BatchAction::AbandonDecoder:
        if (TDecoderJob *job = DecoderOf(a.row))
            AbandonDecoder(job);
        else if (RowKind(a.row) == PageJob)
            // Downloaded and waiting for a core: only its video is held.
            DeleteVideo(std::exchange(m_downloadedVideo, {}));
        break;
    case BatchAction::ShowFailureBox: {
        SyncFields();
        const bool quiet = ShowErrorWithOptOut(a.text);
        m_batch.BoxClosed(quiet);
        break;
    }
    case BatchAction::End: EndBatch(a); break;
    }
}

void TConvertForm::SyncFields()
{
    FBatchFailed = m_batch.Failed();
    const int row = StatusRow();
    // The job the status line follows has ended: the next one's text, once.
    if (row >= 0 && row != m_statusRow && !IsIdle()) {
        const TDecoderJob *next = DecoderOf(row);
        const QString text = row == m_downloadRow ? m_downloadStatus : (next ? next->status : QString());
        if (!text.isEmpty() && text != StatusLine())
            QueueStatusLine(text);
    }
    m_statusRow = row;
    if (row < 0) {
        FDecoderProcess = {};
        return;
    }
    FJobIndex = row;
    if (row == m_downloadRow) {
        // The transfer's own fields.
        FSourcePath = m_downloadSource;
        FOutputPath.clear();
        FDecoderProcess = {};
        FTempVideoPath = m_downloadVideo;
        return;
    }
    FSourcePath = m_batch.SourceOf(row);
    FOutputPath = m_batch.OutputOf(row);
    const TDecoderJob *job = DecoderOf(row);
    FDecoderProcess = {job ? job->process.Pid() : 0};
    FDisplayName = job ? job->display : QString();
    FTempVideoPath = job ? job->tempVideo : QString();
}

int TConvertForm::StatusRow() const
{
    const QList<int> running = m_batch.RunningRows();
    return running.isEmpty() ? -1 : running.first();
}

void TConvertForm::ShowStatusOf(int row, const QString &text)
{
    // One job's text, the earliest in the list: it changes only when that job ends.
    if (row >= 0 && row == m_downloadRow)
        m_downloadStatus = text;
    const int shown = StatusRow();
    if (shown >= 0 && row != shown)
        return;
    QueueStatusLine(text);
}

void TConvertForm::QueueRowProgress(int row, const JobState &state)
{
    if (!Coalesce()) {
        FlushDisplay();
        SetRowState(row, state);
        return;
    }
    for (auto &pending : m_pendingRows) {
        if (pending.first == row) {
            pending.second = state;
            m_frameTimer->start();
            return;
        }
    }
    m_pendingRows.append({row, state});
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

void TConvertForm::QueueStatusLine(const QString &text)
{
    if (!Coalesce()) {
        FlushDisplay();
        SetStatusLine(text);
        return;
    }
    m_pendingStatus = text;
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

void TConvertForm::FlushDisplay()
{
    m_frameTimer->stop();
    const QList<QPair<int, JobState>> rows = std::exchange(m_pendingRows, {});
    for (const auto &[row, state] : rows)
        if (RowState(row).Running())
            SetRowState(row, state);
    if (std::optional<QString> status = std::exchange(m_pendingStatus, std::nullopt))
        SetStatusLine(*status);
    if (std::exchange(m_panelDue, false) && !IsIdle())
        ShowBatchPanel();
}

void TConvertForm::EndBatch(const BatchAction &end)
{
    FlushDisplay();
    // A video whose decoder never started goes with the batch.
    DeleteVideo(std::exchange(m_downloadedVideo, {}));
    m_skipRequested = false;
    FBatchFailed = m_batch.Failed();
    FDecoderProcess = {};
    FOutputPath.clear();
    // The row of a failure that ended the batch early stays named.
    if (end.text.isEmpty() && end.row < 0)
        FJobIndex = -1;
    else
        FJobIndex = end.row;
    if (end.row >= 0)
        FSourcePath = end.source;
    m_notes = end.notes;
    m_quietFailures = end.failures;
    // Rows, launcher and notification first: nobody need close a box for them.
    FinishBatch();
    if (end.stopped) {
        // The failures and notes so far, once the step that stopped is over.
        QMetaObject::invokeMethod(
            this, [this] { ShowEndBoxes(false); }, Qt::QueuedConnection);
        return;
    }
    ShowEndBoxes(end.succeeded, end.text);
}

void TConvertForm::PromptClosed()
{
    m_batch.PromptClosed();
    if (--m_openPrompts == 0) {
        m_afterJobDue = true;
        QMetaObject::invokeMethod(this, &TConvertForm::AfterJob, Qt::QueuedConnection);
    }
}

void TConvertForm::FinishBatch()
{
    if (!IsIdle()) {
        m_afterJobDue = false;
        m_pendingRows.clear();
        m_pendingStatus.reset();
        m_panelDue = false;
        for (int row = 0; row < RowCount(); ++row)
            SetRowState(row, AfterBatch(RowState(row)));
        NotifyBatchEnd();
    }
    SetCommandsEnabled(true);
}

void TConvertForm::StartCurrentJob()
{
    // The owner starts every job; this runs what it has asked for.
    QueueStep();
    AfterJob();
}
