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
    SelectRow(FJobIndex);
    SetStatusLine(Texts::Converting(FDisplayName));
    AnnounceStatusLine();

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

    StopPreviousDecoder();

    EnterBusyMode();
    if (StopIfRequested())
        return;

    // Our ends stay out of the child; it gets only its three standard handles.
    FPipeSecurity.PipeFlags = O_CLOEXEC;
    CreatePipe(FOutReadPipe, FOutWritePipe, FPipeSecurity.PipeFlags);
    CreatePipe(FInReadPipe, FInWritePipe, FPipeSecurity.PipeFlags);
    // The ticks must never block on the pipe.
    const int flags = FOutReadPipe.valid() ? ::fcntl(FOutReadPipe.get(), F_GETFL) : -1;
    const bool pipesReady = flags != -1 && ::fcntl(FOutReadPipe.get(), F_SETFL, flags | O_NONBLOCK) == 0
                            && FInReadPipe.valid() && FOutWritePipe.valid();

    // Who started it, so that it ends when this window has gone even before
    // it could look; and the name of its temporary file, to remove it after
    // a kill.
    const QString part = DecoderTempName();
    const QStringList env{
        QStringLiteral(WAVELARK_DECODER_PARENT_ENV "=%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral(WAVELARK_DECODER_PART_ENV "=") + part};
    const bool started =
        pipesReady && FDecoderProcess.start(argv, FInReadPipe.get(), FOutWritePipe.get(), env);
    // The child holds its own copies now; ours would keep the pipe open after it ends.
    FInReadPipe.reset();
    FOutWritePipe.reset();

    if (started) {
        m_jobOutput.Clear();
        m_decoderPart = QFileInfo(FOutputPath).dir().filePath(part);
        SetRowState(FJobIndex, {JobPhase::Converting});
        if (FDecoderProcess.endFd() >= 0) {
            DecoderEndNotifier->setSocket(FDecoderProcess.endFd());
            DecoderEndNotifier->setEnabled(true);
        }
        Timer->start();
        return;
    }
    FOutReadPipe.reset();
    FInWritePipe.reset();
    FBatchFailed = true;
    SetRowState(FJobIndex, {JobPhase::Failed, -1, Texts::ReasonDecoderNotStarted});
    // Without a decoder no job can go on: the batch ends, and a page job's
    // video goes before the box.
    DeleteTempVideo();
    EndBatch(Texts::CantStartDecoder);
}

void TConvertForm::StopPreviousDecoder()
{
    // Its end is no news to any job any more.
    DecoderEndNotifier->setEnabled(false);
    try {
        if (FDecoderProcess.hProcess() != 0 && FDecoderProcess.stillActive())
            FDecoderProcess.terminate();
    } catch (...) {
        // Best effort: a decoder that cannot be asked to end is left to end by itself.
    }
}

void TConvertForm::ReleaseDecoder()
{
    m_decoderPart.clear();
    // Before its descriptor closes.
    DecoderEndNotifier->setEnabled(false);
    FDecoderEndSeen = false;
    FOutReadPipe.reset();
    FInWritePipe.reset();
    FInReadPipe.reset();
    FOutWritePipe.reset();
    FDecoderProcess.release();
}
