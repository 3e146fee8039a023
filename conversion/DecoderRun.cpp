#include "shell/ConvertUnit.h"

#include "app/Texts.h"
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

    // An argument vector, not a command line: no path can add options or
    // reach a shell. -n: a file that appears at the name meanwhile is kept.
    const QStringList argv{FAppDir + QStringLiteral(WAVELARK_DECODER_FILE),
                           QStringLiteral("-i"),
                           FSourcePath,
                           QStringLiteral("-n"),
                           QStringLiteral("-acodec"),
                           QStringLiteral("copy"),
                           FOutputPath};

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

    // Our ends stay out of the child; it gets only its three standard handles.
    FPipeSecurity.PipeFlags = O_CLOEXEC;
    UniqueFd outWrite, inRead;
    CreatePipe(job->outRead, outWrite, FPipeSecurity.PipeFlags);
    CreatePipe(inRead, job->inWrite, FPipeSecurity.PipeFlags);
    // The ticks must never block on the pipe.
    const int flags = job->outRead.valid() ? ::fcntl(job->outRead.get(), F_GETFL) : -1;
    const bool pipesReady = flags != -1 && ::fcntl(job->outRead.get(), F_SETFL, flags | O_NONBLOCK) == 0
                            && inRead.valid() && outWrite.valid();

    // Who started it, so that it ends when this window has gone even before
    // it could look; the name of its temporary file, to remove it after a
    // kill; and its share of the machine's cores.
    const QString part = DecoderTempName();
    const QStringList env{
        QStringLiteral(WAVELARK_DECODER_PARENT_ENV "=%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral(WAVELARK_DECODER_PART_ENV "=") + part,
        QStringLiteral(WAVELARK_DECODER_THREADS_ENV "=%1").arg(std::max(1, FThreadBudget))};
    const bool started = pipesReady && job->process.start(argv, inRead.get(), outWrite.get(), env);
    // The child holds its own copies now; ours would keep the pipe open after it ends.
    inRead.reset();
    outWrite.reset();

    const int row = FJobIndex;
    if (started) {
        job->part = QFileInfo(FOutputPath).dir().filePath(part);
        SetRowState(row, {JobPhase::Converting});
        if (job->process.endFd() >= 0) {
            job->endNotifier = new QSocketNotifier(job->process.endFd(), QSocketNotifier::Read, this);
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
        if (job->endNotifier)
            job->endNotifier->setEnabled(false);
        try {
            if (job->process.hProcess() != 0 && job->process.stillActive())
                job->process.terminate();
        } catch (...) {
            // Best effort: a decoder that cannot be asked to end is left to end by itself.
        }
    }
}

void TConvertForm::ReleaseDecoder(TDecoderJob *job)
{
    const auto it = std::find_if(m_decoders.begin(), m_decoders.end(),
                                 [job](const auto &owned) { return owned.get() == job; });
    if (it == m_decoders.end())
        return;
    std::unique_ptr<TDecoderJob> gone = std::move(*it);
    m_decoders.erase(it);
    // Before its descriptor closes; its signal may be the one running now.
    if (gone->endNotifier) {
        gone->endNotifier->setEnabled(false);
        gone->endNotifier->disconnect();
        gone->endNotifier->deleteLater();
    }
    gone->process.release();
    if (m_decoders.empty())
        Timer->stop();
}
