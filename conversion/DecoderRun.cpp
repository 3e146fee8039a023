#include "shell/ConvertUnit.h"

#include "app/Texts.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>

void TConvertForm::StartDecoder()
{
    SelectRow(FJobIndex);
    SetStatusLine(Texts::Converting(FDisplayName));
    AnnounceStatusLine();
    QCoreApplication::processEvents();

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

    const bool started = pipesReady && FDecoderProcess.start(argv, FInReadPipe.get(), FOutWritePipe.get());
    // The child holds its own copies now; ours would keep the pipe open after it ends.
    FInReadPipe.reset();
    FOutWritePipe.reset();

    if (started) {
        m_jobOutput.clear();
        m_duration = 0;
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
    SetRowState(FJobIndex, {JobPhase::Failed, -1, Texts::ReasonDecoderNotStarted});
    if (!IsIdle())
        SetCommandsEnabled(true);
    ShowError(Texts::CantStartDecoder);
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
    // Before its descriptor closes.
    DecoderEndNotifier->setEnabled(false);
    FDecoderEndSeen = false;
    FOutReadPipe.reset();
    FInWritePipe.reset();
    FInReadPipe.reset();
    FOutWritePipe.reset();
    FDecoderProcess.release();
}
