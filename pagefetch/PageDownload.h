#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class HttpClient;
struct HttpResult;
struct PageFacts;

// The steps of a page job that both the window and the command line take.

// Where the page's video is fetched from.
QString VideoAddress(const QString &siteBase, const PageFacts &facts);
// The temporary file the video goes into, named after its identifier.
QString TempVideoPath(const QString &id);

// Why a page job failed: the row's reason and the box's text.
struct PageFailure {
    QString reason;
    QString box;
};
// The watch page could not be had.
PageFailure PageNotRead(const QString &address);
// The page names no video.
PageFailure NoVideoData(const QString &address);
// A step after the page failed (`reason` names it: the page's text, the temporary file).
PageFailure PageStepFailed(const QString &address, const QString &reason);
// The video's transfer failed; the site's HTTP status (0: none) goes into the reason.
PageFailure VideoNotRead(const QString &address, long status);
// The transfer ended but left no file.
PageFailure VideoFileMissing(const QString &address);

// How a page job's download ended.
struct PageDownloadResult {
    // The video lies in `video`, its MP3 to be named after `title`.
    bool downloaded = false;
    QString video;
    QString title;
    std::int64_t bytes = 0;
    // When it failed: the row's reason and the box's text. Both empty when
    // it was cancelled.
    QString reason;
    QString box;
};

// A page job's download in steps, none of which waits: the watch page, its
// scan for the video's id, token and title, then the video into a fresh
// temporary file. `done` runs once from the event loop; what arrived of a
// download that failed or was cancelled is gone by then. The window and the
// command line both run their page jobs on it; what each shows of the steps
// comes through the hooks below.
class PageDownload {
public:
    PageDownload(HttpClient &client, QString siteBase);
    // A download under way is cancelled, without its `done`.
    ~PageDownload();
    PageDownload(const PageDownload &) = delete;
    PageDownload &operator=(const PageDownload &) = delete;

    // The client's OnWorkBegin and OnWork handlers, as they stand, are still
    // called meanwhile, and stand again once the download has ended.
    void Start(const QString &address, std::function<void(const PageDownloadResult &)> done);
    // Ends the transfer under way; `done` follows with neither reason nor box.
    void Cancel();
    bool Running() const { return static_cast<bool>(m_done); }

    // The page has been scanned: what it says, found or not.
    std::function<void(const PageFacts &facts)> OnScanned;
    // The video is to come from `url` into the temporary file `video`.
    std::function<void(const QString &video, const QString &url)> OnVideoNamed;
    // The video's share received, in whole percent, as it comes in.
    std::function<void(int percent)> OnProgress;

private:
    void PageRead(const QString &text, const HttpResult &result);
    void VideoRead(const HttpResult &result);
    void Fail(const PageFailure &failure);
    void Finish(PageDownloadResult result);

    HttpClient &m_client;
    QString m_siteBase;
    QString m_address;
    QString m_video;
    QString m_title;
    int m_fd = -1;
    std::int64_t m_length = -1;
    bool m_cancelled = false;
    std::function<void(const PageDownloadResult &)> m_done;
    // The client's handlers before the download began.
    std::function<void(std::int64_t)> m_workBegin;
    std::function<void(std::int64_t)> m_work;
};
