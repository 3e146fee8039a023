/*
 * Runs two transfers in turn on one HttpClient, the page as text and then the video into a file
 * descriptor, the second started from the first one's callback. Meanwhile the client's work
 * handlers are wrapped to note the length and report progress. Success, failure and cancelling
 * meet in Finish, which cleans up, restores those handlers and calls `done`. A non-empty m_video
 * marks both the video stage and a file still to be deleted.
 */
#include "pagefetch/PageDownload.h"

#include "app/Texts.h"
#include "common/TextHelpers.h"
#include "conversion/ProgressText.h"
#include "pagefetch/HttpClient.h"
#include "pagefetch/PageScan.h"
#include "pagefetch/PageText.h"
#include "pagefetch/TempNames.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <utility>

QString VideoAddress(const QString &siteBase, const PageFacts &facts)
{
    return siteBase + QStringLiteral("/get_video?video_id=") + facts.id + QStringLiteral("&t=") + facts.token;
}

QString TempVideoPath(const QString &id)
{
    // The id comes out of the page, so it is made fit for a file name first.
    return MakeTempName(ReplaceForbiddenChars(id) + QStringLiteral(".flv"));
}

PageFailure PageNotRead(const QString &address)
{
    return {Texts::ReasonPageNotRead, Texts::CantReadPage(address)};
}

PageFailure NoVideoData(const QString &address)
{
    return {Texts::ReasonNoVideoData, Texts::CantReadVideoData(address)};
}

PageFailure PageStepFailed(const QString &address, const QString &reason)
{
    return {reason, Texts::CantAnalysePage(address)};
}

PageFailure VideoNotRead(const QString &address, long status)
{
    return {Texts::ReasonDownloadFailed(status), Texts::CantAnalysePage(address)};
}

PageFailure VideoFileMissing(const QString &address)
{
    return {Texts::ReasonTempFile, Texts::CantCreateTempFile(address)};
}

PageDownload::PageDownload(HttpClient &client, QString siteBase)
    : m_client(client)
    , m_siteBase(std::move(siteBase))
{
}

PageDownload::~PageDownload()
{
    if (m_done) {
        // Dropped first, so that Finish, should the client call back during Cancel, has nobody to
        // tell.
        m_done = nullptr;
        m_cancelled = true;
        m_client.Cancel();
    }
    if (m_fd != -1)
        ::close(m_fd);
    if (!m_video.isEmpty())
        QFile::remove(m_video);
}

void PageDownload::Start(const QString &address, std::function<void(const PageDownloadResult &)> done)
{
    m_address = address;
    m_video.clear();
    m_title.clear();
    m_length = -1;
    m_cancelled = false;
    m_done = std::move(done);
    // Only for an object that is not Running(): a second Start would save the lambdas below as the
    // client's own handlers, and they would call themselves without end.
    m_workBegin = m_client.OnWorkBegin;
    m_work = m_client.OnWork;
    m_client.OnWorkBegin = [this](std::int64_t expected) {
        m_length = expected;
        if (m_workBegin)
            m_workBegin(expected);
    };
    m_client.OnWork = [this](std::int64_t count) {
        // The page's own body counts for nothing: the progress follows the video.
        if (!m_video.isEmpty() && OnProgress) {
            if (const std::optional<int> p = DownloadPercent(count, m_length))
                OnProgress(*p);
        }
        // Last: it may end the transfer by raising an error.
        if (m_work)
            m_work(count);
    };
    m_client.StartGetText(address,
                          [this](const QString &text, const HttpResult &result) { PageRead(text, result); });
}

void PageDownload::Cancel()
{
    if (!m_done)
        return;
    // Set before the client is told: PageRead and VideoRead test it ahead of the result, so even a
    // transfer that ended well counts as cancelled.
    m_cancelled = true;
    m_client.Cancel();
}

void PageDownload::PageRead(const QString &text, const HttpResult &result)
{
    if (m_cancelled)
        return Finish({});
    if (!result.ok)
        return Fail(PageNotRead(m_address));
    const PageFacts facts = ScanPage(SplitPageLines(text), m_siteBase);
    if (OnScanned)
        OnScanned(facts);
    if (facts.id.isEmpty() || facts.token.isEmpty())
        return Fail(NoVideoData(m_address));
    m_title = facts.title;
    // Until VideoRead takes the name out again, Finish deletes the file that lies at it.
    m_video = TempVideoPath(facts.id);
    const QString url = VideoAddress(m_siteBase, facts);
    if (OnVideoNamed)
        OnVideoNamed(m_video, url);
    // Whatever stands at the name goes first; the file is then made anew.
    m_fd = CreateTempFile(m_video);
    if (m_fd == -1)
        return Fail(PageStepFailed(m_address, Texts::ReasonTempFile));
    m_client.StartGetToFile(url, m_fd, [this](const HttpResult &video) { VideoRead(video); });
}

void PageDownload::VideoRead(const HttpResult &result)
{
    // Closed before the file is measured or deleted; the -1 keeps Finish and the destructor from
    // closing the same number again, when it may belong to another file.
    if (m_fd != -1)
        ::close(std::exchange(m_fd, -1));
    if (m_cancelled)
        return Finish({});
    if (!result.ok)
        return Fail(VideoNotRead(m_address, result.status));
    if (!QFile::exists(m_video))
        return Fail(VideoFileMissing(m_address));
    // Emptying m_video is what saves the file, since Finish removes the one still named there.
    const QString video = std::exchange(m_video, {});
    Finish({true, video, m_title, QFileInfo(video).size(), {}, {}});
}

void PageDownload::Fail(const PageFailure &failure)
{
    PageDownloadResult result;
    result.reason = failure.reason;
    result.box = failure.box;
    Finish(result);
}

void PageDownload::Finish(PageDownloadResult result)
{
    if (m_fd != -1)
        ::close(std::exchange(m_fd, -1));
    // A download is never resumed, so what arrived of it is of no use.
    if (!m_video.isEmpty())
        QFile::remove(std::exchange(m_video, {}));
    // Handlers go back and m_done is emptied before the call, so `done` finds Running() false, and
    // a Start made from it saves the client's handlers, not these lambdas.
    m_client.OnWork = std::exchange(m_work, {});
    m_client.OnWorkBegin = std::exchange(m_workBegin, {});
    auto done = std::exchange(m_done, {});
    if (done)
        done(result);
}
