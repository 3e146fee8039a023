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
    // A transfer under way ends at its next wait, within 50 ms, and unwinds
    // through its job; anything else stops here and now.
    if (!IdHTTP->InTransfer() && !FInTimer)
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
    m_skipRequested = false;
    Timer->stop();
    AbandonDecoder();
    DeleteTempVideo();
    FOutputPath.clear();
    FJobIndex = -1;
    if (!IsIdle()) {
        SetCommandsEnabled(true);
        // The failures and notes so far, once the step that stopped is over.
        QMetaObject::invokeMethod(
            this, [this] { ShowEndBoxes(false); }, Qt::QueuedConnection);
    }
    return true;
}

void TConvertForm::SkipJob(int row)
{
    // The job may have ended since the menu opened.
    if (IsIdle() || FStopRequested || row != FJobIndex || !RowState(row).running())
        return;
    // A transfer ends at its next wait and unwinds through its job.
    if (IdHTTP->InTransfer()) {
        m_skipRequested = true;
        return;
    }
    SkipCurrentJob();
}

void TConvertForm::AbandonDecoder()
{
    if (FDecoderProcess.hProcess() == 0)
        return;
    // The decoder removes its unfinished output itself; the stopper removes it
    // when the decoder had to be killed. One that finished just before the
    // stop left a whole MP3 the batch never recorded: that goes too.
    // Anything else at the name was not made by this job and stays.
    DecoderEndNotifier->setEnabled(false);
    FDecoderEndSeen = false;
    FOutReadPipe.reset();
    FInWritePipe.reset();
    Stopper->Stop(std::move(FDecoderProcess), {m_decoderPart, FOutputPath});
    ReleaseDecoder();
}

void TConvertForm::AbortBatch()
{
    FStopRequested = true;
    StopIfRequested();
}
