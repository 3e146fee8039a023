#include "pagefetch/HttpClient.h"

#include "pagefetch/BodySinks.h"
#include "pagefetch/HttpTransfer.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <utility>

namespace {

// The content type of the answer `curl` read.
QByteArray ContentType(CURL *curl)
{
    char *type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    return QByteArray(type ? type : "");
}

} // namespace

// Runs the transfer, waiting in a nested event loop until it has ended.
// Returns libcurl's result for the transfer.
CURLcode HttpClient::Impl::Drive()
{
    if (!Begin(QThread::currentThread()->loopLevel() + 1))
        return CURLE_FAILED_INIT;
    QEventLoop wait;
    loop = &wait;
    wait.exec();
    loop = nullptr;
    if (!finished) {
        // The thread leaves its event loops: the caller's last word, then
        // the transfer ends here.
        if (q->OnWait)
            Raise([&] { q->OnWait(); });
        Finish(CURLE_ABORTED_BY_CALLBACK);
        if (!handlerError)
            sinkError = QStringLiteral("The transfer was left unfinished");
    }
    Conclude();
    return result;
}

HttpResult HttpClient::Impl::Perform(const QString &url)
{
    Reset();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    const CURLcode rc = Drive();
    return Judge(url, rc);
}

// Starts the transfer and returns; `done` runs from the event loop once
// it has ended.
void HttpClient::Impl::Start(const QString &url, std::function<void(const HttpResult &)> done)
{
    Reset();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    async = true;
    asyncUrl = url;
    asyncDone = std::move(done);
    if (!Begin(QThread::currentThread()->loopLevel())) {
        async = false;
        // Still from the event loop, as every other end.
        QTimer::singleShot(0, events.Context(), [done = std::exchange(asyncDone, {})] {
            done({false, QStringLiteral("libcurl refuses the transfer"), 0, false});
        });
    }
}

void HttpClient::Impl::EndAsync()
{
    if (!async || !inTransfer)
        return;
    Conclude();
    async = false;
    const HttpResult ended = Judge(asyncUrl, result);
    std::exchange(asyncDone, {})(ended);
}

HttpClient::HttpClient()
    : d(std::make_unique<Impl>())
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    d->q = this;
    d->curl = curl_easy_init();
    if (!d->curl || !d->events.Valid())
        throw HttpError("libcurl could not make a handle");
    CURL *c = d->curl;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorText);
    d->Hook();
    // Fewer, larger pieces: each one is a turn of the event loop.
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
    SetTimeouts(kDefaultConnectSec, kDefaultStallSec);
}

HttpClient::~HttpClient()
{
    // Connections still open are closed here; the window is going away.
    OnStatus = nullptr;
    OnWorkBegin = nullptr;
    OnWork = nullptr;
    OnWait = nullptr;
}

bool HttpClient::InTransfer() const
{
    return d->inTransfer;
}

void HttpClient::ApplySettings()
{
    CURL *c = d->curl;
    curl_slist_free_all(d->headers);
    d->headers = nullptr;
    for (const char *h : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache",
                          "Content-Type: application/x-www-form-urlencoded"})
        d->headers = curl_slist_append(d->headers, h);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d->headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Only the web: a redirect must never reach file:// or anything else.
    if (curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK
        || curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK)
        throw HttpError("libcurl refuses to limit the protocols");
    // Cookies live in memory for the life of the handle.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    // Straight to the site, whatever the environment says about proxies.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A refusal ends the transfer before its body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
}

void HttpClient::SetTimeouts(int connectSec, int stallSec)
{
    curl_easy_setopt(d->curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectSec) * 1000L);
    d->stall.SetLimit(stallSec * 1000);
}

QString HttpClient::GetText(const QString &url)
{
    PageSink page;
    d->sink = [this, &page](const char *data, size_t n) { return page.Take(data, n, d->sinkError); };
    d->Throw(d->Perform(url));
    return page.Text(ContentType(d->curl));
}

void HttpClient::GetToFile(const QString &url, int fd)
{
    FileSink file(fd);
    d->sink = [this, &file](const char *data, size_t n) { return file.Take(data, n, d->sinkError); };
    const HttpResult result = d->Perform(url);
    // Whatever arrived is written out, however the transfer ended.
    const bool flushed = file.Flush(d->sinkError);
    d->Throw(result);
    if (!flushed)
        throw HttpError(d->sinkError.toStdString());
}

void HttpClient::StartGetText(const QString &url,
                              std::function<void(const QString &text, const HttpResult &result)> done)
{
    auto page = std::make_shared<PageSink>();
    d->sink = [this, page](const char *data, size_t n) { return page->Take(data, n, d->sinkError); };
    d->Start(url, [this, page, done = std::move(done)](const HttpResult &result) {
        done(result.ok ? page->Text(ContentType(d->curl)) : QString(), result);
    });
}

void HttpClient::StartGetToFile(const QString &url, int fd,
                                std::function<void(const HttpResult &result)> done)
{
    auto file = std::make_shared<FileSink>(fd);
    d->sink = [this, file](const char *data, size_t n) { return file->Take(data, n, d->sinkError); };
    d->Start(url, [this, file, done = std::move(done)](const HttpResult &result) {
        if (!file->Flush(d->sinkError) && result.ok)
            return done({false, d->sinkError, 0, false});
        done(result);
    });
}

void HttpClient::Cancel()
{
    if (!d->async || !d->inTransfer)
        return;
    if (!d->handlerError && d->sinkError.isEmpty())
        d->sinkError = QStringLiteral("The transfer was cancelled");
    d->Finish(CURLE_ABORTED_BY_CALLBACK);
    // Inside libcurl's own callbacks the end comes from the event loop.
    if (!d->events.InCurl())
        d->EndAsync();
}
