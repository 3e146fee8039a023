#include "shell/ConvertUnit.h"

#include "pagefetch/HttpClient.h"
#include "pagefetch/PageScan.h"
#include "pagefetch/PageText.h"
#include "pagefetch/TempNames.h"
#include "shell/TextHelpers.h"
#include "shell/Texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <unistd.h>

namespace {

// Closes the download's descriptor on every way out.
struct FileCloser {
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Fetches the page at form.FSourcePath into `lines` and scans them into the
// video fields. False when the page could not be had; the user has been told.
bool ReadVideoPage(TConvertForm &form, QStringList &lines)
{
    try {
        lines = SplitPageLines(form.IdHTTP->GetText(form.FSourcePath));
    } catch (const TBatchStopped &) {
        throw;
    } catch (...) {
        form.ShowError(Texts::CantReadPage(form.FSourcePath));
        QCoreApplication::processEvents();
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
    IdHTTP->OnStatus = [this](const QString &status) { IdHTTPStatus(status); };
    IdHTTP->OnWorkBegin = [this](std::int64_t expected) { IdHTTPWorkBegin(expected); };
    IdHTTP->OnWork = [this](std::int64_t count) { IdHTTPWork(count); };
    IdHTTP->OnWait = [this] { IdHTTPWait(); };
}

void TConvertForm::ProcessVideoPage()
{
    bool handedOver = false;
    try {
        SelectRow(FJobIndex);
    } catch (...) {
    }
    SetStatusLine(Texts::Downloading(FSourcePath));
    AnnounceStatusLine();
    QCoreApplication::processEvents();
    EnterBusyMode();

    QStringList lines;
    FVideoId.clear();
    FVideoToken.clear();
    FTempVideoPath.clear();
    FVideoTitle.clear();
    FContentLength = 0;

    bool failedAfterHandOver = false;
    try {
        [&] {
            if (!ReadVideoPage(*this, lines))
                return;
            if (FVideoId.isEmpty() || FVideoToken.isEmpty()) {
                ShowError(Texts::CantReadVideoData(FSourcePath));
                return;
            }

            FTempVideoPath = MakeTempName(ReplaceForbiddenChars(FVideoId) + QStringLiteral(".flv"));
            FVideoUrl = Settings.SiteBase + QStringLiteral("/get_video?video_id=") + FVideoId
                      + QStringLiteral("&t=") + FVideoToken;
            {
                // Whatever stands at the name goes first; the file is then made anew.
                FileCloser file{CreateTempFile(FTempVideoPath)};
                if (file.fd < 0)
                    throw std::runtime_error(std::strerror(errno));
                IdHTTP->GetToFile(FVideoUrl, file.fd);
            }
            if (!QFile::exists(FTempVideoPath)) {
                ShowError(Texts::CantCreateTempFile(FSourcePath));
                return;
            }

            handedOver = true;
            FDisplayName = FSourcePath;
            FOutputPath = MakeOutputName(FVideoTitle + QStringLiteral(".flv"));
            FSourcePath = FTempVideoPath;
            StartDecoder();
        }();
    } catch (const TBatchStopped &) {
        // The user stopped the batch: no error box.
    } catch (...) {
        ShowError(Texts::CantAnalysePage(FSourcePath));
        QCoreApplication::processEvents();
        failedAfterHandOver = handedOver;
    }

    lines.clear();
    // A stop raised inside the transfer, or one that came during an error box.
    if (StopIfRequested())
        return;
    if (!handedOver) {
        // A download is never resumed, so what arrived of it is of no use.
        DeleteTempVideo();
        SetCommandsEnabled(true);
        return;
    }
    // Handed over but nothing runs and busy mode is still on (no free output
    // name, or an error while naming or starting): the job fails as a file job
    // would, and the batch goes on.
    if ((FOutputPath.isEmpty() || failedAfterHandOver) && !IsIdle() && !Timer->isActive())
        FailJob();
}

void TConvertForm::IdHTTPStatus(const QString &status)
{
    if (status != u"Disconnecting." && status != u"Disconnected." && status != u"Chunk Started")
        SetStatusLine(Texts::DownloadStatus(FSourcePath, status));
    IdHTTPWait();
}

void TConvertForm::IdHTTPWait()
{
    QCoreApplication::processEvents();
    if (FStopRequested)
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
        SetStatusLine(Texts::DownloadRead(FSourcePath, percent));
    }
    IdHTTPWait();
}
