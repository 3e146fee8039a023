/*
 * Makes small media files for tests by running ffmpeg on sources it generates itself. MakeFlv and
 * MakeMp3 only assemble arguments, with Tone giving the text of a sine source; RunFfmpeg blocks
 * until the program ends and reports its errors.
 */
#include "support/Media.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

QString Tone(double hz, double seconds)
{
    return QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds);
}

bool RunFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    // The common options come first because the callers' lists end with the output path. With -y
    // an existing file is overwritten, and -nostdin keeps ffmpeg from reading the terminal.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                             QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")}
                     + args);
    // The wait also fails when ffmpeg could not be started. The exit code means something only
    // after a normal exit, so that is tested before it.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        // Matters after a timeout, when the process is still running.
        ffmpeg.kill();
        qWarning() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

bool MakeFlv(const QString &path, const QString &audioCodec, double seconds, double hz)
{
    return RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), Tone(hz, seconds),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=blue:s=64x48:r=10:d=%1").arg(seconds), QStringLiteral("-c:v"),
                      QStringLiteral("flv1"), QStringLiteral("-c:a"), audioCodec, QStringLiteral("-ar"),
                      QStringLiteral("44100"), QStringLiteral("-shortest"), QStringLiteral("-f"),
                      QStringLiteral("flv"), path})
           && QFileInfo(path).size() > 0;
}

bool MakeMp3(const QStringList &lavfiSources, const QString &path)
{
    QStringList args;
    for (const QString &src : lavfiSources)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << src;
    // Without the filter ffmpeg would pick one of the inputs; three sources give
    // "concat=n=3:v=0:a=1", which plays them in list order.
    if (lavfiSources.size() > 1)
        args << QStringLiteral("-filter_complex")
             << QStringLiteral("concat=n=%1:v=0:a=1").arg(lavfiSources.size());
    args << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-c:a")
         << QStringLiteral("libmp3lame") << QStringLiteral("-b:a") << QStringLiteral("64k") << path;
    return RunFfmpeg(args) && QFileInfo(path).size() > 0;
}
