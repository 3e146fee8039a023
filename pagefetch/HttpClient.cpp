#include "pagefetch/HttpClient.h"

#include "pagefetch/BodySinks.h"
#include "pagefetch/CurlEvents.h"
#include "pagefetch/ResponseHeaders.h"
#include "pagefetch/StallRules.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kReportBytes = 64 * 1024;
constexpr auto kReportInterval = std::chrono::milliseconds(20);

// The content type of the answer `curl` read.
QByteArray ContentType(CURL *curl)
{
    char *type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    return QByteArray(type ? type : "");
}

// The stall rules' clock.
std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool IsNumericHost(const QString &host)
{
    const QByteArray h = host.toLatin1();
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, h.constData(), buf) == 1 || inet_pton(AF_INET6, h.constData(), buf) == 1;
}

QString NumericAddress(const sockaddr *addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, text, sizeof text);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

struct HttpClient::Impl {
    HttpClient *q = nullptr;
    CURL *curl = nullptr;
    bool inTransfer = false;
    curl_slist *headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    // One GET.
    std::function<bool(const char *, size_t)> sink;
    std::exception_ptr handlerError;
    QString sinkError;
    bool stalled = false;
    StallRules stall;
    bool newConnection = false;
    QEventLoop *loop = nullptr; // the wait of the GET under way
    // A GET started without waiting: the address, what runs once it has
    // ended (from the event loop), and which one it is, so that an end
    // queued for a transfer cut off meanwhile finds nothing to end.
    bool async = false;
    QString asyncUrl;
    std::function<void(std::exception_ptr)> asyncDone;
    std::uint64_t generation = 0;
    QTimer guardTimer;
    bool finished = false;
    CURLcode result = CURLE_OK;

    // The response being read.
    ResponseHeaders answer;
    bool inBody = false;
    std::int64_t received = 0;
    std::int64_t reported = -1; // count last given to OnWork
    Clock::time_point lastReport;
    // Drives the one easy handle from the thread's event loop. Last, so that
    // it goes first: closing connections calls back into the members above.
    CurlEvents events;

    ~Impl()
    {
        // A transfer started without waiting may still be under way.
        if (inTransfer)
            events.Remove(curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }

    // Runs an event handler; an error it raises ends the transfer and is
    // raised again once libcurl has returned. Time spent in the handler (a
    // question the user takes a while over) is no silence of the server's.
    template <class F>
    bool Raise(F &&call)
    {
        if (handlerError)
            return false;
        const std::int64_t start = NowMs();
        try {
            call();
        } catch (...) {
            handlerError = std::current_exception();
            return false;
        }
        stall.Held(NowMs() - start);
        return true;
    }
    bool Status(HttpStatus status, const QString &detail = QString())
    {
        return !q->OnStatus || Raise([&] { q->OnStatus(status, detail); });
    }

    void Reset()
    {
        handlerError = nullptr;
        sinkError.clear();
        stalled = false;
        stall.Done();
        newConnection = false;
        answer = ResponseHeaders();
        inBody = false;
        received = 0;
        reported = -1;
        errorText[0] = 0;
    }

    static int OnResolverStart(void *, void *, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        char *url = nullptr;
        curl_easy_getinfo(d->curl, CURLINFO_EFFECTIVE_URL, &url);
        const QString host = QUrl(QString::fromUtf8(url ? url : "")).host();
        if (host.isEmpty() || IsNumericHost(host))
            return 0;
        return d->Status(HttpStatus::Resolving, host) ? 0 : 1;
    }

    static curl_socket_t OnOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
    {
        auto *d = static_cast<Impl *>(self);
        if (!d->Status(HttpStatus::Connecting, NumericAddress(&address->addr)))
            return CURL_SOCKET_BAD;
        // The decoder must not inherit the connection.
        const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd >= 0)
            d->newConnection = true;
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    }

    static int OnCloseSocket(void *self, curl_socket_t fd)
    {
        auto *d = static_cast<Impl *>(self);
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        // Only a connection that was made gets reported; a failed attempt is no disconnect.
        const bool connected = getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) == 0;
        if (connected)
            d->Status(HttpStatus::Disconnecting);
        const int rc = close(fd);
        if (connected)
            d->Status(HttpStatus::Disconnected);
        return rc;
    }

    static int OnPrereq(void *self, char *, char *, int, int)
    {
        auto *d = static_cast<Impl *>(self);
        // A reused connection was reported when it was made.
        const bool fresh = d->newConnection;
        d->newConnection = false;
        d->stall.RequestSent(NowMs());
        if (fresh && !d->Status(HttpStatus::Connected))
            return CURL_PREREQFUNC_ABORT;
        return CURL_PREREQFUNC_OK;
    }

    static size_t OnHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        const size_t n = size * count;
        d->stall.Received(NowMs(), std::int64_t(n));
        const QByteArray line(data, qsizetype(n));
        switch (d->answer.Take(line)) {
        case ResponseHeaders::Line::StatusLine: d->inBody = false; break;
        case ResponseHeaders::Line::Header: break;
        case ResponseHeaders::Line::BodyBegins:
            if (d->answer.Chunked() && !d->Status(HttpStatus::ChunkStarted))
                return 0;
            d->inBody = true;
            d->received = 0;
            d->reported = -1;
            if (d->q->OnWorkBegin && !d->Raise([&] { d->q->OnWorkBegin(d->answer.Declared()); }))
                return 0;
            break;
        }
        return n;
    }

    static size_t OnBody(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        const size_t n = size * count;
        const Clock::time_point now = Clock::now();
        d->stall.Received(NowMs(), std::int64_t(n));
        if (!d->inBody)
            return n;
        if (!d->sink(data, n))
            return 0;
        d->received += std::int64_t(n);
        // libcurl hands a body over in pieces of 16 KiB; each report redraws the
        // status line, so a fast transfer reports in larger steps.
        const bool due = d->reported < 0 || d->received - d->reported >= kReportBytes
                         || now - d->lastReport >= kReportInterval
                         || (d->answer.Declared() >= 0 && d->received >= d->answer.Declared());
        if (due && !d->Report())
            return 0;
        return n;
    }

    bool Report()
    {
        reported = received;
        lastReport = Clock::now();
        return !q->OnWork || Raise([&] { q->OnWork(received); });
    }

    // libcurl has acted on a socket or a time-out: ends the wait once the transfer is over.
    void Acted(bool failed, int running)
    {
        if (failed)
            Finish(CURLE_FAILED_INIT);
        else if (handlerError)
            Finish(CURLE_ABORTED_BY_CALLBACK);
        else if (running == 0)
            Finish(CURLE_RECV_ERROR); // ended without a word: a failed transfer
    }

    // Every turn while the transfer waits: the stall limit and the caller's turn.
    void Guard()
    {
        if (finished)
            return;
        if (stall.Stalled(NowMs(), QThread::currentThread()->loopLevel())) {
            stalled = true;
            Finish(CURLE_OK);
            return;
        }
        if (q->OnWait && !Raise([&] { q->OnWait(); }))
            Finish(CURLE_ABORTED_BY_CALLBACK);
    }

    void Finish(CURLcode code)
    {
        if (finished)
            return;
        finished = true;
        result = code;
        // The wait may go on a while (a question open in its own loop): no
        // socket may call for attention meanwhile.
        events.Listen(false);
        if (loop) {
            loop->quit();
        } else if (async) {
            // Its end runs from the event loop, outside libcurl's callbacks.
            const std::uint64_t which = generation;
            QTimer::singleShot(0, events.Context(), [this, which] {
                if (which == generation)
                    EndAsync();
            });
        }
    }

    // Hands the transfer to libcurl's multi handle; false when it refuses.
    bool Begin(int level)
    {
        finished = false;
        result = CURLE_OK;
        inTransfer = true;
        ++generation;
        stall.Start(NowMs(), level);
        if (!events.Add(curl)) {
            inTransfer = false;
            return false;
        }
        events.Listen(true);
        guardTimer.start(StallRules::kTurnMs);
        return true;
    }

    // The transfer has ended: nothing of it calls for attention any more.
    void Conclude()
    {
        guardTimer.stop();
        inTransfer = false;
        events.Listen(false);
        events.Remove(curl);
    }

    // Runs the transfer, waiting in a nested event loop until it has ended.
    // Returns libcurl's result for the transfer.
    CURLcode Drive()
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

    void Perform(const QString &url)
    {
        Reset();
        const QByteArray address = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        const CURLcode rc = Drive();
        Judge(url, rc);
    }

    // Starts the transfer and returns; `done` runs from the event loop once
    // it has ended, with its error (none when it succeeded).
    void Start(const QString &url, std::function<void(std::exception_ptr)> done)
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
                done(std::make_exception_ptr(HttpError("libcurl refuses the transfer")));
            });
        }
    }

    void EndAsync()
    {
        if (!async || !inTransfer)
            return;
        Conclude();
        async = false;
        std::exception_ptr error;
        try {
            Judge(asyncUrl, result);
        } catch (...) {
            error = std::current_exception();
        }
        std::exchange(asyncDone, {})(error);
    }

    // What came of a transfer that has ended: raises its error, if any.
    void Judge(const QString &url, CURLcode rc)
    {
        stall.Done();
        if (handlerError)
            std::rethrow_exception(handlerError);
        if (stalled)
            throw HttpError(QStringLiteral("No data, or too little, for %1 ms from %2")
                                .arg(stall.Limit())
                                .arg(url)
                                .toStdString());
        if (!sinkError.isEmpty())
            throw HttpError(sinkError.toStdString());
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        if (rc != CURLE_OK) {
            const char *detail = errorText[0] ? errorText : curl_easy_strerror(rc);
            throw HttpError(QStringLiteral("%1: %2").arg(url, QString::fromUtf8(detail)).toStdString(),
                            code >= 400 ? code : 0);
        }
        if (code >= 400)
            throw HttpError(QStringLiteral("%1: status %2").arg(url).arg(code).toStdString(), code);
        if (answer.Declared() >= 0 && received < answer.Declared())
            throw HttpError(QStringLiteral("%1: body cut short").arg(url).toStdString());
        // The last bytes of a body without a declared length.
        if (inBody && reported != received) {
            Report();
            if (handlerError)
                std::rethrow_exception(handlerError);
        }
    }
};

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
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_FUNCTION, &Impl::OnResolverStart);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_DATA, d.get());
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Impl::OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, d.get());
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnCloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, d.get());
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &Impl::OnPrereq);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, d.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, d.get());
    d->events.OnEnded = [self = d.get()](CURL *easy, CURLcode result) {
        if (easy == self->curl)
            self->Finish(result);
    };
    d->events.OnActed = [self = d.get()](bool failed, int running) { self->Acted(failed, running); };
    QObject::connect(&d->guardTimer, &QTimer::timeout, [self = d.get()] { self->Guard(); });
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
    d->Perform(url);
    return page.Text(ContentType(d->curl));
}

void HttpClient::GetToFile(const QString &url, int fd)
{
    FileSink file(fd);
    d->sink = [this, &file](const char *data, size_t n) { return file.Take(data, n, d->sinkError); };
    try {
        d->Perform(url);
    } catch (...) {
        file.Flush(d->sinkError);
        throw;
    }
    if (!file.Flush(d->sinkError))
        throw HttpError(d->sinkError.toStdString());
}

void HttpClient::StartGetText(const QString &url,
                              std::function<void(const QString &text, std::exception_ptr error)> done)
{
    auto page = std::make_shared<PageSink>();
    d->sink = [this, page](const char *data, size_t n) { return page->Take(data, n, d->sinkError); };
    d->Start(url, [this, page, done = std::move(done)](std::exception_ptr error) {
        if (error) {
            done(QString(), error);
            return;
        }
        done(page->Text(ContentType(d->curl)), nullptr);
    });
}

void HttpClient::StartGetToFile(const QString &url, int fd,
                                std::function<void(std::exception_ptr error)> done)
{
    auto file = std::make_shared<FileSink>(fd);
    d->sink = [this, file](const char *data, size_t n) { return file->Take(data, n, d->sinkError); };
    d->Start(url, [this, file, done = std::move(done)](std::exception_ptr error) {
        if (!file->Flush(d->sinkError) && !error)
            error = std::make_exception_ptr(HttpError(d->sinkError.toStdString()));
        done(error);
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
