#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/OutputFile.h"
#include "conversion/PipeText.h"
#include "conversion/ProgressText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <exception>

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
    // Inside a tick (its message pump, its message boxes) RunTick comes back
    // for it; once the decoder has been released there is nothing to finish.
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
    QCoreApplication::processEvents();
    if (StopIfRequested())
        return;

    const QString s = ReadPipeText(FOutReadPipe.get(), FReadChunk);
    // Its message comes last, so the tail of what it said is enough.
    m_jobOutput = (m_jobOutput + s).right(4096);
    // The end is looked for only in a tick that read nothing, so the decoder's
    // last words show before the job completes.
    if (s.isEmpty() && FDecoderProcess.hProcess() != 0 && !FDecoderProcess.stillActive())
        CompleteJob();
    if (s.isEmpty())
        return;
    EnterBusyMode();
    if (!IsIdle())
        ShowProgress(s);
}

void TConvertForm::ShowProgress(const QString &text)
{
    if (m_duration <= 0)
        m_duration = DecoderDuration(m_jobOutput).value_or(0);
    if (const std::optional<int> percent = ProgressPercent(text, m_duration))
        SetRowState(FJobIndex, {JobPhase::Converting, *percent});
    const std::optional<QString> size = ProgressSizeText(text);
    if (!size)
        return;
    SetStatusLine(Texts::Converting(FDisplayName) + u' ' + *size);
    QCoreApplication::processEvents();
}

void TConvertForm::CompleteJob()
{
    // The decoder runs with -n: a file that took the name meanwhile makes it
    // fail and is not ours, so only its own success counts, and only its
    // own empty file is deleted.
    const bool decoderSucceeded = FDecoderProcess.exitedWithSuccess();
    Timer->stop();
    FDecoderProcess.terminate();
    ReleaseDecoder();
    if (IsIdle())
        return;
    if (FOutputPath.isEmpty()) {
        SetCommandsEnabled(true);
        return;
    }
    // Read before the decoder's words go with it.
    QString reason = DecoderReason(m_jobOutput);
    if (reason.isEmpty())
        reason = Texts::ReasonNoOutput;
    bool succeeded = false;
    try {
        if (decoderSucceeded && FileExists(FOutputPath) && FileSizeOf(FOutputPath) == 0)
            QFile::remove(FOutputPath);
        succeeded = decoderSucceeded && FileExists(FOutputPath);
    } catch (const std::exception &) {
        // An output we cannot measure is no result to hand the user.
        succeeded = false;
    }
    FinishJob(succeeded, reason);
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

    if (succeeded) {
        SetRowState(FJobIndex, {});
        SetRowResult(FJobIndex, FOutputPath);
    } else {
        FBatchFailed = true;
        SetRowState(FJobIndex, {JobPhase::Failed, -1, reason});
        if (m_quietErrors)
            m_quietFailures << Texts::FailedJob(RowSource(FJobIndex), reason);
        else
            m_quietErrors = ShowErrorWithOptOut(Texts::CantConvert(FSourcePath));
    }
    QCoreApplication::processEvents();
    if (StopIfRequested())
        return;

    if (FJobIndex < RowCount() - 1) {
        ++FJobIndex;
        StartCurrentJob();
        return;
    }
    // Only a batch in which every job succeeded is reported as a success.
    if (!FBatchFailed) {
        ShowInformation(Texts::BatchSucceeded);
        QCoreApplication::processEvents();
    }
    ShowQuietFailures();
    FOutputPath.clear();
    FJobIndex = -1;
    SetCommandsEnabled(true);
}

void TConvertForm::EndBatchRows()
{
    for (int row = 0; row < RowCount(); ++row)
        SetRowState(row, AfterBatch(RowState(row)));
}

void TConvertForm::StartCurrentJob()
{
    FSourcePath = RowSource(FJobIndex);
    m_estimate.SetProgress(FJobIndex, 0.0);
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
