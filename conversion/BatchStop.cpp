#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/OutputFile.h"
#include "shell/Prompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {
// How long a decoder gets to remove its partial output after SIGTERM.
constexpr int kDecoderGraceMs = 600;
constexpr int kDecoderKillWaitMs = 200;
} // namespace

void TConvertForm::EscapeShortcutActivated()
{
    if (IsIdle() || FStopRequested)
        return;
    const bool yes = Prompts::Current().AskQuestion(this, Texts::QuestionCaption, Texts::StopBatch);
    // The batch may have ended while the question was open.
    if (!yes || IsIdle())
        return;
    // The next tick, the transfer's next wait or the next step of the batch
    // carries the stop out, each within 100 ms.
    FStopRequested = true;
}

void TConvertForm::TerminationRequested()
{
    if (!IsIdle())
        FStopRequested = true;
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
    Timer->stop();
    AbandonDecoder();
    DeleteTempVideo();
    FOutputPath.clear();
    FJobIndex = -1;
    if (!IsIdle())
        SetCommandsEnabled(true);
    return true;
}

void TConvertForm::AbandonDecoder()
{
    if (FDecoderProcess.hProcess() == 0)
        return;
    FDecoderProcess.terminate();
    if (!FDecoderProcess.waitFor(kDecoderGraceMs)) {
        FDecoderProcess.kill();
        FDecoderProcess.waitFor(kDecoderKillWaitMs);
    }
    // A decoder removes its unfinished output itself. One that finished just
    // before the stop left a whole MP3 the batch never recorded: it goes too.
    // Anything else at the name was not made by this job and stays.
    const bool finished = FDecoderProcess.exitedWithSuccess();
    ReleaseDecoder();
    if (finished && !FOutputPath.isEmpty() && FileExists(FOutputPath))
        QFile::remove(FOutputPath);
}

void TConvertForm::AbortBatch()
{
    FStopRequested = true;
    StopIfRequested();
}
