#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/JobDetails.h"
#include "conversion/OutputFile.h"
#include "conversion/PipeText.h"
#include "conversion/ProgressText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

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
    // An error that escapes a tick ends the batch, so the window does not
    // stay busy for good, and is then reported like any other handler error.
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
    if (FDecoderEndSeen && !FInTimer)
        QMetaObject::invokeMethod(this, &TConvertForm::RunEndTicks, Qt::QueuedConnection);
}

void TConvertForm::DecoderEnded()
{
    // The descriptor stays readable from now on: one notice is enough.
    DecoderEndNotifier->setEnabled(false);
    FDecoderEndSeen = true;
    RunEndTicks();
}

void TConvertForm::RunEndTicks()
{
    // Inside a tick RunTick comes back for it; once the decoder has been
    // released there is nothing to finish.
    if (!FDecoderEndSeen || FInTimer)
        return;
    FDecoderEndSeen = false;
    const pid_t ended = FDecoderProcess.hProcess();
    if (ended == 0)
        return;
    // The same two ticks the timer would run, without the wait between them:
    // the first shows what the decoder printed last, the second completes.
    RunTick();
    if (FDecoderProcess.hProcess() == ended)
        RunTick();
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

    const QString s = ReadPipeText(FOutReadPipe.get(), FReadChunk);
    m_jobOutput.Add(s);
    // The end is looked for only in a tick that read nothing, so the decoder's
    // last words show before the job completes.
    if (s.isEmpty() && FDecoderProcess.hProcess() != 0 && !FDecoderProcess.stillActive())
        CompleteJob();
    if (s.isEmpty() || IsIdle())
        return;
    ShowProgress(s);
}

void TConvertForm::ShowProgress(const QString &text)
{
    if (const std::optional<int> percent = ProgressPercent(text, m_jobOutput.Duration()))
        SetRowState(FJobIndex, {JobPhase::Converting, *percent});
    const std::optional<QString> size = ProgressSizeText(text);
    if (!size)
        return;
    SetStatusLine(Texts::Converting(FDisplayName) + u' ' + *size);
}

void TConvertForm::CompleteJob()
{
    // The decoder runs with -n: a file that took the name meanwhile makes it
    // fail and is not ours, so only its own success counts, and only its
    // own empty file is deleted.
    const bool decoderSucceeded = FDecoderProcess.exitedWithSuccess();
    const int endSignal = FDecoderProcess.endSignal();
    // A decoder that was killed could not remove its temporary file.
    const QString part = m_decoderPart;
    Timer->stop();
    FDecoderProcess.terminate();
    ReleaseDecoder();
    if (!part.isEmpty() && QFile::exists(part))
        QFile::remove(part);
    if (IsIdle())
        return;
    if (FOutputPath.isEmpty()) {
        EndBatch();
        return;
    }
    // Read before the decoder's words go with it: why it failed, or its note.
    QString said = DecoderReason(m_jobOutput.Text());
    if (endSignal == SIGSYS)
        said = Texts::ReasonSandbox;
    bool succeeded = false;
    try {
        if (decoderSucceeded && FileExists(FOutputPath) && FileSizeOf(FOutputPath) == 0)
            QFile::remove(FOutputPath);
        succeeded = decoderSucceeded && FileExists(FOutputPath);
    } catch (const std::exception &) {
        // An output we cannot measure is no result to hand the user.
        succeeded = false;
    }
    if (!succeeded && said.isEmpty())
        said = Texts::ReasonNoOutput;
    FinishJob(succeeded, said);
}

void TConvertForm::FailJob(const QString &reason)
{
    // A stop that landed while the job was being set up is no failure to report.
    if (StopIfRequested())
        return;
    FinishJob(false, reason);
}

void TConvertForm::FinishJob(bool succeeded, const QString &reason)
{
    DeleteTempVideo();
    // The decoder's words go to the row and leave none for a later job that runs no decoder.
    SetRowDetails(FJobIndex, DecoderMessages(std::exchange(m_jobOutput, {}).Text()));

    if (succeeded) {
        SetRowResult(FJobIndex, FOutputPath);
        if (reason.isEmpty()) {
            SetRowState(FJobIndex, {});
        } else {
            SetRowState(FJobIndex, {JobPhase::Noted, -1, reason});
            m_notes << Texts::FailedJob(RowSource(FJobIndex), reason);
        }
    } else {
        FBatchFailed = true;
        SetRowState(FJobIndex, {JobPhase::Failed, -1, reason});
        // Named as the decoder knew it: a page job's downloaded video.
        m_failedSource = FSourcePath;
    }
    // The box and the next job come from the event loop, after this tick.
    m_afterJobDue = true;
    QMetaObject::invokeMethod(this, &TConvertForm::AfterJob, Qt::QueuedConnection);
}

void TConvertForm::AfterJob()
{
    // A question or box is open: the step comes again once it has closed.
    if (!m_afterJobDue || m_openPrompts > 0)
        return;
    m_afterJobDue = false;
    if (StopIfRequested() || IsIdle())
        return;
    if (RowState(FJobIndex).phase == JobPhase::Failed) {
        if (m_quietErrors)
            m_quietFailures << Texts::FailedJob(RowSource(FJobIndex), RowState(FJobIndex).reason);
        else
            m_quietErrors = ShowErrorWithOptOut(Texts::CantConvert(m_failedSource));
        // The box held the batch; a stop may have come meanwhile.
        if (StopIfRequested() || IsIdle())
            return;
    }
    if (m_batchJob + 1 < m_batchRows.size()) {
        FJobIndex = m_batchRows.at(++m_batchJob);
        StartCurrentJob();
        return;
    }
    FJobIndex = -1;
    EndBatch();
}

void TConvertForm::SkipCurrentJob()
{
    // As a stop ends a job: the decoder goes to the stopper, which removes
    // what it wrote, and the downloaded video goes.
    m_skipRequested = false;
    Timer->stop();
    AbandonDecoder();
    DeleteTempVideo();
    FOutputPath.clear();
    SetRowState(FJobIndex, {JobPhase::Skipped});
    // Not converted: the end box lists it, and the batch is no success.
    FBatchFailed = true;
    m_quietFailures << Texts::FailedJob(RowSource(FJobIndex), Texts::JobStateText({JobPhase::Skipped}));
    m_afterJobDue = true;
    QMetaObject::invokeMethod(this, &TConvertForm::AfterJob, Qt::QueuedConnection);
}

void TConvertForm::PromptClosed()
{
    if (--m_openPrompts == 0 && m_afterJobDue)
        QMetaObject::invokeMethod(this, &TConvertForm::AfterJob, Qt::QueuedConnection);
}

void TConvertForm::EndBatch(const QString &failure)
{
    // A failure that ends the batch after the user asked for quiet goes into
    // the list at the end, with the others.
    QString box = failure;
    if (!box.isEmpty() && m_quietErrors && FJobIndex >= 0) {
        m_quietFailures << Texts::FailedJob(RowSource(FJobIndex), RowState(FJobIndex).reason);
        box.clear();
    }
    const bool succeeded = !FBatchFailed && failure.isEmpty();
    FOutputPath.clear();
    // Rows, launcher and notification first: nobody need close a box for them.
    SetCommandsEnabled(true);
    ShowEndBoxes(succeeded, box);
}

void TConvertForm::EndBatchRows()
{
    for (int row = 0; row < RowCount(); ++row)
        SetRowState(row, AfterBatch(RowState(row)));
}

void TConvertForm::StartCurrentJob()
{
    FSourcePath = RowSource(FJobIndex);
    m_estimate.SetProgress(m_batchJob, 0.0);
    ShowBatchPanel();
    FOutputPath.clear();
    FDisplayName.clear();
    FTempVideoPath.clear();
    // Read once: a failed job below moves FJobIndex on to the next row.
    const int kind = RowKind(FJobIndex);
    if (kind == FileJob) {
        FDisplayName = QFileInfo(FSourcePath).fileName();
        FOutputPath = MakeOutputName(FDisplayName);
        StartDecoder();
        // No free name: nothing was started, so the job fails here.
        if (FOutputPath.isEmpty())
            FailJob(Texts::ReasonNoOutputName);
    } else if (kind == PageJob) {
        ProcessVideoPage();
    }
}
