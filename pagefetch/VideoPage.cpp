#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "pagefetch/HttpClient.h"
#include "pagefetch/PageDownload.h"
#include "pagefetch/PageScan.h"

#include <limits>
#include <utility>

// The window's side of a page job: the steps are PageDownload's; the window
// shows them (the status line, the row's progress, its fields) and tells the
// owner how the download ended.

void TConvertForm::SetupHttpClient()
{
    IdHTTP = std::make_unique<HttpClient>();
    IdHTTP->ApplySettings();
    IdHTTP->SetTimeouts(Settings.ConnectTimeoutSec, Settings.StallTimeoutSec);
    IdHTTP->OnStatus = [this](HttpStatus status, const QString &detail) { IdHTTPStatus(status, detail); };
    IdHTTP->OnWorkBegin = [this](std::int64_t expected) { IdHTTPWorkBegin(expected); };
    IdHTTP->OnWork = [this](std::int64_t count) { IdHTTPWork(count); };
    IdHTTP->OnWait = [this] { IdHTTPWait(); };
    m_pageDownload = std::make_unique<PageDownload>(*IdHTTP, Settings.SiteBase);
    m_pageDownload->OnScanned = [this](const PageFacts &facts) {
        FVideoId = facts.id;
        FVideoToken = facts.token;
        FVideoTitle = facts.title;
    };
    m_pageDownload->OnVideoNamed = [this](const QString &video, const QString &url) {
        m_downloadVideo = video;
        FTempVideoPath = video;
        FVideoUrl = url;
    };
    m_pageDownload->OnProgress = [this](int percent) {
        if (m_downloadRow < 0)
            return;
        QueueRowProgress(m_downloadRow, {JobPhase::Downloading, percent});
        m_batch.Progress(m_downloadRow, percent / 200.0);
        m_panelDue = true;
    };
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
    m_pageDownload->Start(m_downloadSource,
                          [this](const PageDownloadResult &result) { EndDownload(result); });
}

void TConvertForm::EndDownload(const PageDownloadResult &result)
{
    const int row = m_downloadRow;
    m_downloadVideo.clear();
    m_downloadRow = -1;
    // A stop ends the transfer by an error from OnWait, a skip by a cancel;
    // either way the job ends without a failure of its own.
    const bool cancelled = std::exchange(m_skipRequested, false) || FStopRequested;
    if (cancelled || !result.downloaded) {
        // What arrived of a failed download is gone already; a video that
        // came whole as the job was cancelled goes here.
        DeleteVideo(result.video);
        // A stop reaches the owner before the transfer's end, so the batch
        // ends as a stopped one.
        if (FStopRequested)
            m_batch.Stop();
        if (cancelled || result.box.isEmpty())
            m_batch.DownloadEnded(row);
        else
            m_batch.DownloadFailed(row, result.reason, result.box);
    } else {
        // The decoder takes the video over; the owner names the MP3 after the title.
        m_downloadedVideo = result.video;
        m_batch.Downloaded(row, result.video, result.title, result.bytes);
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
    // The row's progress comes from PageDownload, which follows the video alone.
    IdHTTPWait();
}
