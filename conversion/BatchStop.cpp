#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/DecoderStop.h"
#include "conversion/OutputFile.h"
#include "pagefetch/HttpClient.h"
#include "shell/Prompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

void TConvertForm::EscapeShortcutActivated()
{
    if (IsIdle() || FStopRequested)
        return;
    const bool yes =
        Modal([&] { return Prompts::Current().AskQuestion(this, Texts::QuestionCaption, Texts::StopBatch); });
    // The batch may have ended while the question was open.
    if (!yes || IsIdle())
        return;
    FStopRequested = true;
    // Every decoder ends here and now; a transfer under way ends at its next
    // wait, within 50 ms, and the batch ends once it has unwound.
    if (!FInTimer)
        StopIfRequested();
}

void TConvertForm::TerminationRequested()
{
    if (!IsIdle())
        FStopRequested = true;
    FTerminated = true;
    // exit(), not quit(): quit() asks the windows, and a busy window refuses
    // to close. exit() leaves every event loop, modal ones included; a
    // transfer under way unwinds at its next wait, and FormDestroy ends what
    // still runs.
    QCoreApplication::exit(0);
}

bool TConvertForm::StopIfRequested()
{
    if (!FStopRequested)
        return false;
    m_batch.Stop();
    // The owner's stop is carried out at once, not at the next step.
    while (std::optional<BatchAction> action = m_batch.TakeAction())
        CarryOut(*action);
    // Busy before the owner had its rows, or made busy by hand.
    if (m_batch.Idle() && m_busyMode)
        FinishBatch();
    SyncFields();
    return true;
}

void TConvertForm::SkipJob(int row)
{
    // The job may have ended since the menu opened.
    if (IsIdle() || FStopRequested || !m_batch.IsRunning(row) || !RowState(row).Running())
        return;
    m_batch.Skip(row);
    while (std::optional<BatchAction> action = m_batch.TakeAction()) {
        // Starts and boxes wait for the next step; the skip itself shows now.
        if (action->kind == BatchAction::SetRowState || action->kind == BatchAction::AbandonDecoder
            || action->kind == BatchAction::CancelDownload || action->kind == BatchAction::SetRowResult) {
            CarryOut(*action);
            continue;
        }
        m_batch.PushFront(std::move(*action));
        break;
    }
    SyncFields();
    QueueStep();
}

void TConvertForm::AbandonDecoder(TDecoderJob *job)
{
    // The decoder removes its unfinished output itself; the stopper removes it
    // when the decoder had to be killed. One that finished just before the
    // stop left a whole MP3 the batch never recorded: that goes too.
    // Anything else at the name was not made by this job and stays.
    if (job->endNotifier)
        job->endNotifier->setEnabled(false);
    job->outRead.reset();
    job->inWrite.reset();
    DeleteVideo(job->tempVideo);
    if (job->process.Pid() != 0)
        Stopper->Stop(std::move(job->process), {job->part, job->output});
    ReleaseDecoder(job);
}

void TConvertForm::AbortBatch()
{
    FStopRequested = true;
    StopIfRequested();
}
