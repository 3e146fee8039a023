#pragma once

#include "conversion/JobState.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Every text the program shows the user, each written once. The odd spellings
// ("Deocder", "Can't analysis", "save in", "don't exists") are kept on purpose:
// users know these texts and search for them.
namespace Texts {

inline QString Quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Captions of the message boxes.
inline const QString InformationCaption = QStringLiteral("INFORMATION");
inline const QString ErrorCaption = QStringLiteral("ERROR");
inline const QString QuestionCaption = QStringLiteral("QUESTION");

// Job list.
inline const QString SelectOne = QStringLiteral("Please select one File or Webpage.");
inline const QString InputPage = QStringLiteral("Please input one Youtube WebPage.");
// Followed by the skipped arguments, one a line.
inline const QString ArgumentsSkipped = QStringLiteral("Not added (no such file, or not a Youtube WebPage):");

// Conversion.
inline const QString DecoderMissing = QStringLiteral("Deocder files missed, software need re-install.");
inline QString FolderMissing(const QString &folder)
{
    return QStringLiteral("Directory \"") + folder + QStringLiteral("\" don't exists.");
}
inline const QString CantStartDecoder = QStringLiteral("Can't convert audio.");
inline QString CantConvert(const QString &source)
{
    return QStringLiteral("Can't convert ") + Quoted(source) + u'.';
}
inline const QString BatchSucceeded = QStringLiteral("Success conversion, MP3 files save in output folder.");
inline QString Converting(const QString &name)
{
    return QStringLiteral("Converting ") + Quoted(name) + QStringLiteral(" ...");
}
inline const QString ChooseOutputFolder = QStringLiteral("Please select a output folder");
inline const QString StopBatch =
    QStringLiteral("Stop converting? The current job is abandoned and no further job starts.");
inline const QString UnexpectedError = QStringLiteral("Unexpected error.");

// Page jobs: the status line while the page and the video come in.
inline QString Downloading(const QString &address)
{
    return QStringLiteral("Downloading ") + Quoted(address) + QStringLiteral(" ...");
}
inline QString DownloadStatus(const QString &address, const QString &status)
{
    return QStringLiteral("Downloading ") + Quoted(address) + QStringLiteral(": ") + status;
}
// The HTTP client's steps, shown after "Downloading "ADDRESS": ".
inline QString ResolvingHost(const QString &host)
{
    return QStringLiteral("Resolving hostname ") + host + u'.';
}
inline QString ConnectingTo(const QString &address)
{
    return QStringLiteral("Connecting to ") + address + u'.';
}
inline const QString Connected = QStringLiteral("Connected.");
inline QString DownloadRead(const QString &address, std::int64_t percent)
{
    return QStringLiteral("Downloading ") + Quoted(address) + QStringLiteral(": Read ") + QString::number(percent) +
           u'%';
}
inline QString CantReadPage(const QString &address)
{
    return QStringLiteral("Can't read Youtube webpage ") + Quoted(address) + u'.';
}
inline QString CantReadVideoData(const QString &address)
{
    return QStringLiteral("Can't read Youtube video data ") + Quoted(address) + u'.';
}
inline QString CantCreateTempFile(const QString &address)
{
    return QStringLiteral("Can't create temp file for Youtube video ") + Quoted(address) + u'.';
}
inline QString CantAnalysePage(const QString &address)
{
    return QStringLiteral("Can't analysis Youtube webpage ") + Quoted(address) + u'.';
}

// Preview.
inline const QString AudioVersionWrong = QStringLiteral("\"bass.dll\" version is error!");
inline const QString AudioCantInit = QStringLiteral("\"bass.dll\" can't init.");
inline const QString ConvertFirst = QStringLiteral("Please convert to MP3 files.");
inline QString CantPlay(const QString &path)
{
    return QStringLiteral("Can't play ") + Quoted(path) + u'.';
}

// A job's state, shown in its row while the row has no result.
inline QString JobStateText(const JobState &state)
{
    auto withPercent = [&](const QString &text) {
        return state.percent < 0 ? text : text + u' ' + QString::number(state.percent) + QStringLiteral(" %");
    };
    switch (state.phase) {
    case JobPhase::None: return {};
    case JobPhase::Waiting: return QStringLiteral("waiting");
    case JobPhase::Downloading: return withPercent(QStringLiteral("downloading"));
    case JobPhase::Converting: return withPercent(QStringLiteral("converting"));
    case JobPhase::Failed: return QStringLiteral("failed: ") + state.reason;
    case JobPhase::Stopped: return QStringLiteral("stopped");
    case JobPhase::NotStarted: return QStringLiteral("not started");
    }
    return {};
}
// Why a job failed, when the decoder did not say.
inline const QString ReasonNoOutput = QStringLiteral("no MP3 file was made");
inline const QString ReasonDecoderNotStarted = QStringLiteral("the decoder could not be started");
inline const QString ReasonNoOutputName = QStringLiteral("no free file name in the output folder");
inline const QString ReasonPageNotRead = QStringLiteral("page not read");
inline const QString ReasonNoVideoData = QStringLiteral("no video data in the page");
// With the HTTP status when the site answered with one (0: none).
inline QString ReasonDownloadFailed(long status)
{
    return status > 0 ? QStringLiteral("download failed (HTTP ") + QString::number(status) + u')'
                      : QStringLiteral("download failed");
}
inline const QString ReasonTempFile = QStringLiteral("temporary file could not be made");

// A failed job's error box lets the batch go on unattended.
inline const QString DontShowFurtherErrors = QStringLiteral("Don't show further errors for this batch");
// Then, at the batch's end, one box lists the jobs that failed meanwhile.
inline QString FailedJobs(const QStringList &sourcesAndReasons)
{
    return QStringLiteral("These jobs could not be converted:\n\n") + sourcesAndReasons.join(u'\n');
}
inline QString FailedJob(const QString &source, const QString &reason)
{
    return Quoted(source) + QStringLiteral(": ") + reason;
}

// The desktop notification at the end of a batch the user did not watch.
inline QString FilesConverted(int converted, int total)
{
    return converted == total ? QString::number(total) + QStringLiteral(" files converted")
                              : QString::number(converted) + QStringLiteral(" of ") + QString::number(total)
                                    + QStringLiteral(" files converted");
}
inline const QString ShowInFolder = QStringLiteral("Show in folder");

// The whole batch, at the status bar's right end while it runs.
inline QString BatchCount(int job, int total)
{
    return QString::number(job) + QStringLiteral(" of ") + QString::number(total);
}
// Rounded up: to 5 s under a minute, to whole minutes above.
inline QString TimeLeft(std::int64_t ms)
{
    const std::int64_t seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("about ") + QString::number(qMax<std::int64_t>(5, (seconds + 4) / 5 * 5))
               + QStringLiteral(" s left");
    return QStringLiteral("about ") + QString::number((seconds + 59) / 60) + QStringLiteral(" min left");
}

} // namespace Texts
