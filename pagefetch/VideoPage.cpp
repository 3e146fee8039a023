#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "common/TextHelpers.h"
#include "common/UniqueFd.h"
#include "conversion/ProgressText.h"
#include "pagefetch/HttpClient.h"
#include "pagefetch/PageDownload.h"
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
#include <utility>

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
    // The page job runs in steps from the event loop: the page, then the
    // video, each a transfer that ends in a callback. The batch's fields move
    // on meanwhile, so the job keeps its address and video here.
    const int row = FJobIndex;
    m_downloadRow = row;
    m_downloadSource = FSourcePath;
    m_skipRequested = false;
    m_downloadStatus = Texts::Downloading(m_downloadSource);
    const int shown = StatusRow();
    if (shown < 0 || shown == row) {
        m_statusRow = row;
        SelectRow(row);
        SetStatusLine(m_downloadStatus);
        AnnounceStatusLine();
    }
    EnterBusyMode();
    FVideoId.clear();
    FVideoToken.clear();
    FTempVideoPath.clear();
    m_downloadVideo.clear();
    FVideoTitle.clear();
    FContentLength = 0;
    SetRowState(row, {JobPhase::Downloading});
    IdHTTP->StartGetText(m_downloadSource,
                         [this](const QString &text, std::exception_ptr error) { PageRead(text, error); });
}

void TConvertForm::PageRead(const QString &text, std::exception_ptr error)
{
    const QString address = m_downloadSource;
    if (m_skipRequested || FStopRequested) {
        EndDownload(false);
        return;
    }
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const TBatchStopped &) {
            EndDownload(false);
        } catch (...) {
            const PageFailure f = PageNotRead(address);
            EndDownload(false, f.reason, f.box);
        }
        return;
    }
    // The step under way, for the row when it fails.
    QString reason = Texts::ReasonPageNotRead;
    try {
        const PageFacts facts = ScanPage(SplitPageLines(text), Settings.SiteBase);
        FVideoId = facts.id;
        FVideoToken = facts.token;
        FVideoTitle = facts.title;
        if (FVideoId.isEmpty() || FVideoToken.isEmpty()) {
            const PageFailure f = NoVideoData(address);
            EndDownload(false, f.reason, f.box);
            return;
        }
        m_downloadVideo = TempVideoPath(FVideoId);
        FTempVideoPath = m_downloadVideo;
        FVideoUrl = VideoAddress(Settings.SiteBase, facts);
        reason = Texts::ReasonTempFile;
        // Whatever stands at the name goes first; the file is then made anew.
        m_downloadFile = UniqueFd(CreateTempFile(m_downloadVideo));
        if (!m_downloadFile.valid())
            throw std::runtime_error(std::strerror(errno));
        IdHTTP->StartGetToFile(FVideoUrl, m_downloadFile.get(),
                               [this](std::exception_ptr videoError) { VideoRead(videoError); });
    } catch (...) {
        const PageFailure f = PageStepFailed(address, reason);
        EndDownload(false, f.reason, f.box);
    }
}

void TConvertForm::VideoRead(std::exception_ptr error)
{
    const QString address = m_downloadSource;
    m_downloadFile.reset();
    if (m_skipRequested || FStopRequested) {
        EndDownload(false);
        return;
    }
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const TBatchStopped &) {
            EndDownload(false);
        } catch (...) {
            const PageFailure f = VideoNotRead(address, error);
            EndDownload(false, f.reason, f.box);
        }
        return;
    }
    if (!QFile::exists(m_downloadVideo)) {
        const PageFailure f = VideoFileMissing(address);
        EndDownload(false, f.reason, f.box);
        return;
    }
    EndDownload(true);
}

void TConvertForm::EndDownload(bool downloaded, const QString &reason, const QString &box)
{
    const int row = m_downloadRow;
    const QString video = std::exchange(m_downloadVideo, {});
    m_downloadFile.reset();
    m_downloadRow = -1;
    const bool cancelled = std::exchange(m_skipRequested, false) || FStopRequested;
    if (cancelled || !downloaded) {
        // A download is never resumed, so what arrived of it is of no use.
        DeleteVideo(video);
        // A stop reaches the owner before the transfer's end, so the batch
        // ends as a stopped one.
        if (FStopRequested)
            m_batch.Stop();
        if (cancelled || box.isEmpty())
            m_batch.DownloadEnded(row);
        else
            m_batch.DownloadFailed(row, reason, box);
    } else {
        // The decoder takes the video over; the owner names the MP3 after the title.
        m_downloadedVideo = video;
        m_batch.Downloaded(row, video, FVideoTitle, QFileInfo(video).size());
        // No free name for its MP3: the job failed without a decoder.
        if (!m_batch.IsRunning(row))
            DeleteVideo(std::exchange(m_downloadedVideo, {}));
    }
    QueueStep();
}

void TConvertForm::IdHTTPStatus(HttpStatus status, const QString &detail)
{
    // Closing a connection and the start of a chunked body are not shown.
    switch (status) {
    case HttpStatus::Resolving:
        ShowStatusOf(m_downloadRow, Texts::DownloadStatus(DownloadAddress(), Texts::ResolvingHost(detail)));
        break;
    case HttpStatus::Connecting:
        ShowStatusOf(m_downloadRow, Texts::DownloadStatus(DownloadAddress(), Texts::ConnectingTo(detail)));
        break;
    case HttpStatus::Connected:
        ShowStatusOf(m_downloadRow, Texts::DownloadStatus(DownloadAddress(), Texts::Connected));
        break;
    case HttpStatus::Disconnecting:
    case HttpStatus::Disconnected:
    case HttpStatus::ChunkStarted: break;
    }
    IdHTTPWait();
}

QString TConvertForm::DownloadAddress() const
{
    return m_downloadRow >= 0 ? m_downloadSource : FSourcePath;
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
        ShowStatusOf(m_downloadRow, Texts::DownloadRead(DownloadAddress(), percent));
    }
    // The page's own body counts for nothing: the row follows the video.
    if (!m_downloadVideo.isEmpty() && m_downloadRow >= 0) {
        if (const std::optional<int> p = DownloadPercent(count, m_downloadLength)) {
            QueueRowProgress(m_downloadRow, {JobPhase::Downloading, *p});
            m_batch.Progress(m_downloadRow, *p / 200.0);
            m_panelDue = true;
        }
    }
    IdHTTPWait();
}
