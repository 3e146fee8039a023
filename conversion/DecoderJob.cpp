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
#include <fcntl.h>

QStringList DecoderArguments(const DecoderLaunch &launch)
{
    return {launch.decoder,       QStringLiteral("-i"),      launch.source,
            QStringLiteral("-n"), QStringLiteral("-acodec"), QStringLiteral("copy"),
            launch.output};
}

std::optional<StartedDecoder> StartDecoderRun(const DecoderLaunch &launch)
{
    // Our ends stay out of the child; it gets only its three standard handles.
    std::optional<PipeEnds> out = CreatePipe(O_CLOEXEC);
    std::optional<PipeEnds> in = CreatePipe(O_CLOEXEC);
    if (!out || !in)
        return std::nullopt;
    // Nobody who reads the pipe may block on it.
    const int flags = ::fcntl(out->read.get(), F_GETFL);
    if (flags == -1 || ::fcntl(out->read.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;
    // Who started it, so that it ends when we have gone even before it could
    // look; the name of its temporary file, to remove it after a kill; and
    // its share of the machine's cores.
    const QString part = DecoderTempName();
    const QStringList env{
        QStringLiteral(WAVELARK_DECODER_PARENT_ENV "=%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral(WAVELARK_DECODER_PART_ENV "=") + part,
        QStringLiteral(WAVELARK_DECODER_THREADS_ENV "=%1").arg(std::max(1, launch.threads))};
    StartedDecoder started;
    if (!started.process.Start(DecoderArguments(launch), in->read.get(), out->write.get(), env))
        return std::nullopt;
    started.outRead = std::move(out->read);
    started.inWrite = std::move(in->write);
    started.part = QFileInfo(launch.output).dir().filePath(part);
    // The child holds its own copies of the other ends; ours close here.
    return started;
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
    if (exitedWithSuccess && FileExists(output)) {
        const std::optional<std::int64_t> size = FileSizeOf(output);
        if (size == 0)
            QFile::remove(output);
        // An output we cannot measure is no result to hand the user.
        verdict.succeeded = size && FileExists(output);
    }
    if (!verdict.succeeded && verdict.said.isEmpty())
        verdict.said = Texts::ReasonNoOutput;
    return verdict;
}
