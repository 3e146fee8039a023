/*
 * Starts a decoder for the window's current job and lets it go again. StartDecoder copies the
 * current fields into a heap-allocated job, which takes over the process and its pipe ends and
 * joins m_decoders; the timer is started with the first job and stopped when the last one is
 * released. StopPreviousDecoder only asks the children to end and leaves their jobs in the list;
 * ReleaseDecoder is what removes a job.
 */
#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/DecoderJob.h"
#include "conversion/DecoderStop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>

void TConvertForm::StartDecoder()
{
    // The row and the status line follow the earliest running job; a job
    // that starts beside it leaves both alone.
    const int shown = StatusRow();
    const bool followed = shown < 0 || shown == FJobIndex;
    if (followed) {
        m_statusRow = FJobIndex;
        SelectRow(FJobIndex);
        SetStatusLine(Texts::Converting(FDisplayName));
        AnnounceStatusLine();
    }

    if (FSourcePath.isEmpty() || FOutputPath.isEmpty())
        return;

    EnterBusyMode();
    const QString video = FTempVideoPath;
    if (StopIfRequested()) {
        DeleteVideo(video);
        return;
    }

    auto job = std::make_unique<TDecoderJob>();
    job->row = FJobIndex;
    job->source = FSourcePath;
    job->output = FOutputPath;
    job->display = FDisplayName;
    job->tempVideo = FTempVideoPath;
    job->status = Texts::Converting(FDisplayName);

    FPipeSecurity.PipeFlags = O_CLOEXEC;
    std::optional<StartedDecoder> started = StartDecoderRun(
        {FAppDir + QStringLiteral(WAVELARK_DECODER_FILE), FSourcePath, FOutputPath, FThreadBudget});

    const int row = FJobIndex;
    if (started) {
        job->process = std::move(started->process);
        job->outRead = std::move(started->outRead);
        job->inWrite = std::move(started->inWrite);
        job->part = started->part;
        SetRowState(row, {JobPhase::Converting});
        if (job->process.EndFd() >= 0) {
            job->endNotifier = new QSocketNotifier(job->process.EndFd(), QSocketNotifier::Read, this);
            // The raw pointer stays good when the unique_ptr moves into m_decoders, as the job
            // itself does not move; ReleaseDecoder cuts the connection before freeing it.
            TDecoderJob *raw = job.get();
            connect(job->endNotifier, &QSocketNotifier::activated, this, [this, raw] { DecoderEnded(raw); });
        }
        m_decoders.push_back(std::move(job));
        if (!Timer->isActive())
            Timer->start();
        m_batch.DecoderStarted(row);
        SyncFields();
        return;
    }
    // Without a decoder no job can go on: the owner ends the batch, and a
    // page job's video goes before the box.
    DeleteVideo(job->tempVideo);
    m_batch.DecoderNotStarted(row);
    QueueStep();
}

void TConvertForm::StopPreviousDecoder()
{
    for (const auto &job : m_decoders) {
        // The notifier goes quiet first, so that the end brought on by the signal below does not
        // call DecoderEnded.
        if (job->endNotifier)
            job->endNotifier->setEnabled(false);
        if (job->process.Pid() != 0 && job->process.StillActive())
            job->process.Terminate();
    }
}

void TConvertForm::ReleaseDecoder(TDecoderJob *job)
{
    const auto it = std::find_if(m_decoders.begin(), m_decoders.end(),
                                 [job](const auto &owned) { return owned.get() == job; });
    if (it == m_decoders.end())
        return;
    // Taken out of the list but kept alive to the end of this function; afterwards the caller's
    // pointer is dangling.
    std::unique_ptr<TDecoderJob> gone = std::move(*it);
    m_decoders.erase(it);
    // Before its descriptor closes; its signal may be the one running now.
    if (gone->endNotifier) {
        gone->endNotifier->setEnabled(false);
        gone->endNotifier->disconnect();
        gone->endNotifier->deleteLater();
    }
    // A child still running is not stopped here: its id goes to the orphan list and a later Start
    // reaps it.
    gone->process.Release();
    if (m_decoders.empty())
        Timer->stop();
}
