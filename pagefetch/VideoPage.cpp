#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "common/TextHelpers.h"
#include "conversion/ProgressText.h"
#include "conversion/UniqueFd.h"
#include "pagefetch/HttpClient.h"
#include "pagefetch/PageScan.h"
#include "pagefetch/PageText.h"
#include "pagefetch/TempNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Fetches the page at form.FSourcePath and scans its lines into the video
// fields. False when the page could not be had; `box` then tells the user why.
bool ReadVideoPage(TConvertForm &form, QString &box)
{
    QStringList lines;
    try {
        lines = SplitPageLines(form.IdHTTP->GetText(form.FSourcePath));
    } catch (const TBatchStopped &) {
        throw;
    } catch (...) {
        box = Texts::CantReadPage(form.FSourcePath);
        return false;
    }
    const PageFacts facts = ScanPage(lines, form.Settings.SiteBase);
    form.FVideoId = facts.id;
    form.FVideoToken = facts.token;
    form.FVideoTitle = facts.title;
    return true;
}

} // namespace

void TConvertForm::SetupHttpClient()
{
    IdHTTP = std::make_unique<HttpClient>();
    IdHTTP->ApplySettings();
    IdHTTP->SetTimeouts(Settings.ConnectTimeoutSec, Settings.StallTimeoutSec);
    IdHTTP->OnStatus = [this](HttpStatus status, const QString &detail) { IdHTTPStatus(status, detail); };
    IdHTTP->OnWorkBegin = [this](std::int64_t expected) { IdHTTPWorkBegin(expected); };
    IdHTTP->OnWork = [this](std::int64_t count) { IdHTTPWork(count); };
    IdHTTP->OnWait = [this] { IdHTTPWait(); };
}

void TConvertForm::ProcessVideoPage()
{
    SelectRow(FJobIndex);
    SetStatusLine(Texts::Downloading(FSourcePath));
    AnnounceStatusLine();
    EnterBusyMode();
    FVideoId.clear();
    FVideoToken.clear();
    FTempVideoPath.clear();
    FVideoTitle.clear();
    FContentLength = 0;
    SetRowState(FJobIndex, {JobPhase::Downloading});

    QString reason, box;
    const bool downloaded = DownloadVideo(reason, box);
    // A stop raised inside a transfer, or one that came meanwhile.
    if (StopIfRequested())
        return;
    if (m_skipRequested) {
        SkipCurrentJob();
        return;
    }
    if (!downloaded) {
        // A download is never resumed, so what arrived of it is of no use.
        DeleteTempVideo();
        FBatchFailed = true;
        SetRowState(FJobIndex, {JobPhase::Failed, -1, reason});
        // A page job that fails here ends the batch.
        EndBatch(box);
        return;
    }
    HandOverToDecoder();
}

bool TConvertForm::DownloadVideo(QString &reason, QString &box)
{
    // The step under way, for the row when it fails.
    reason = Texts::ReasonPageNotRead;
    box = Texts::CantAnalysePage(FSourcePath);
    try {
        if (!ReadVideoPage(*this, box))
            return false;
        if (FVideoId.isEmpty() || FVideoToken.isEmpty()) {
            reason = Texts::ReasonNoVideoData;
            box = Texts::CantReadVideoData(FSourcePath);
            return false;
        }
        FTempVideoPath = MakeTempName(ReplaceForbiddenChars(FVideoId) + QStringLiteral(".flv"));
        FVideoUrl = Settings.SiteBase + QStringLiteral("/get_video?video_id=") + FVideoId
                    + QStringLiteral("&t=") + FVideoToken;
        reason = Texts::ReasonTempFile;
        {
            // Whatever stands at the name goes first; the file is then made anew.
            const UniqueFd file(CreateTempFile(FTempVideoPath));
            if (!file.valid())
                throw std::runtime_error(std::strerror(errno));
            reason = Texts::ReasonDownloadFailed(0);
            IdHTTP->GetToFile(FVideoUrl, file.get());
        }
        if (!QFile::exists(FTempVideoPath)) {
            reason = Texts::ReasonTempFile;
            box = Texts::CantCreateTempFile(FSourcePath);
            return false;
        }
        return true;
    } catch (const TBatchStopped &) {
        // The user stopped the batch: no error box.
        box.clear();
        return false;
    } catch (const HttpError &e) {
        reason = Texts::ReasonDownloadFailed(e.Status());
        return false;
    } catch (...) {
        return false;
    }
}

void TConvertForm::HandOverToDecoder()
{
    FDisplayName = FSourcePath;
    try {
        FOutputPath = MakeOutputName(FVideoTitle + QStringLiteral(".flv"));
        FSourcePath = FTempVideoPath;
        m_estimate.SetSize(m_batchJob, QFileInfo(FTempVideoPath).size());
        StartDecoder();
    } catch (...) {
        // Naming or starting went wrong in a way nobody expected: the job
        // fails as a file job would, and the batch goes on.
        if (!IsIdle() && !Timer->isActive()) {
            FailJob(Texts::ReasonDecoderNotStarted);
            return;
        }
    }
    if (StopIfRequested() || Timer->isActive())
        return;
    // Nothing runs. Still busy: there was no free output name; the job fails
    // as a file job would, and the batch goes on. Idle: the decoder could not
    // start, and the batch has ended. Either way the video goes with the job.
    if (!IsIdle())
        FailJob(FOutputPath.isEmpty() ? Texts::ReasonNoOutputName : Texts::ReasonDecoderNotStarted);
    else
        DeleteTempVideo();
}

void TConvertForm::IdHTTPStatus(HttpStatus status, const QString &detail)
{
    // Closing a connection and the start of a chunked body are not shown.
    switch (status) {
    case HttpStatus::Resolving:
        SetStatusLine(Texts::DownloadStatus(FSourcePath, Texts::ResolvingHost(detail)));
        break;
    case HttpStatus::Connecting:
        SetStatusLine(Texts::DownloadStatus(FSourcePath, Texts::ConnectingTo(detail)));
        break;
    case HttpStatus::Connected: SetStatusLine(Texts::DownloadStatus(FSourcePath, Texts::Connected)); break;
    case HttpStatus::Disconnecting:
    case HttpStatus::Disconnected:
    case HttpStatus::ChunkStarted: break;
    }
    IdHTTPWait();
}

void TConvertForm::IdHTTPWait()
{
    if (FStopRequested || m_skipRequested)
        throw TBatchStopped{};
}

void TConvertForm::IdHTTPWorkBegin(std::int64_t expected)
{
    m_downloadLength = expected;
    // An unknown length (-1) becomes 4294967295, so the percentage stays 0 for
    // long; a length past 4 GiB keeps its low 32 bits. Both on purpose.
    FContentLength = expected < 0 ? std::numeric_limits<std::uint32_t>::max()
                                  : static_cast<std::uint32_t>(static_cast<std::uint64_t>(expected));
}

void TConvertForm::IdHTTPWork(std::int64_t count)
{
    if (FContentLength >= 1024) {
        const std::int64_t kw = count / 1024;
        const std::uint32_t kl = FContentLength / 1024;
        const auto percent = std::int64_t(double(kw) / double(kl) * 100.0);
        SetStatusLine(Texts::DownloadRead(FSourcePath, percent));
    }
    // The page's own body counts for nothing: the row follows the video.
    if (!FTempVideoPath.isEmpty())
        if (const std::optional<int> p = DownloadPercent(count, m_downloadLength))
            SetRowState(FJobIndex, {JobPhase::Downloading, *p});
    IdHTTPWait();
}
