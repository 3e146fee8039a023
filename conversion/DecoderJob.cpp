#include "conversion/DecoderJob.h"

#include "app/Texts.h"
#include "conversion/DecoderStop.h"
#include "conversion/JobState.h"
#include "conversion/OutputFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <exception>
#include <fcntl.h>

QStringList DecoderArguments(const DecoderLaunch &launch)
{
    return {launch.decoder,       QStringLiteral("-i"),      launch.source,
            QStringLiteral("-n"), QStringLiteral("-acodec"), QStringLiteral("copy"),
            launch.output};
}

bool StartDecoderRun(const DecoderLaunch &launch, DecoderProcess &process, UniqueFd &outReadEnd,
                     UniqueFd &inWriteEnd, QString &partPath)
{
    // Our ends stay out of the child; it gets only its three standard handles.
    UniqueFd outRead, outWrite, inRead, inWrite;
    CreatePipe(outRead, outWrite, O_CLOEXEC);
    CreatePipe(inRead, inWrite, O_CLOEXEC);
    // Nobody who reads the pipe may block on it.
    const int flags = outRead.valid() ? ::fcntl(outRead.get(), F_GETFL) : -1;
    const bool pipesReady = flags != -1 && ::fcntl(outRead.get(), F_SETFL, flags | O_NONBLOCK) == 0
                            && inRead.valid() && outWrite.valid();
    if (!pipesReady)
        return false;
    // Who started it, so that it ends when we have gone even before it could
    // look; the name of its temporary file, to remove it after a kill; and
    // its share of the machine's cores.
    const QString part = DecoderTempName();
    const QStringList env{
        QStringLiteral(WAVELARK_DECODER_PARENT_ENV "=%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral(WAVELARK_DECODER_PART_ENV "=") + part,
        QStringLiteral(WAVELARK_DECODER_THREADS_ENV "=%1").arg(std::max(1, launch.threads))};
    if (!process.Start(DecoderArguments(launch), inRead.get(), outWrite.get(), env))
        return false;
    outReadEnd = std::move(outRead);
    inWriteEnd = std::move(inWrite);
    partPath = QFileInfo(launch.output).dir().filePath(part);
    // The child holds its own copies of the other ends; ours close here.
    return true;
}

DecoderVerdict JudgeDecoderEnd(bool exitedWithSuccess, int endSignal, const QString &output,
                               const QString &part, const QString &said)
{
    DecoderVerdict verdict;
    verdict.said = DecoderReason(said);
    // A decoder that was killed could not remove its temporary file.
    if (!part.isEmpty() && QFile::exists(part))
        QFile::remove(part);
    if (endSignal == SIGSYS)
        verdict.said = Texts::ReasonSandbox;
    try {
        if (exitedWithSuccess && FileExists(output) && FileSizeOf(output) == 0)
            QFile::remove(output);
        verdict.succeeded = exitedWithSuccess && FileExists(output);
    } catch (const std::exception &) {
        // An output we cannot measure is no result to hand the user.
        verdict.succeeded = false;
    }
    if (!verdict.succeeded && verdict.said.isEmpty())
        verdict.said = Texts::ReasonNoOutput;
    return verdict;
}
