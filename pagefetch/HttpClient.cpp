#include "pagefetch/HttpClient.h"

#include "pagefetch/PageText.h"
#include "shell/Texts.h"

#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kReportBytes = 64 * 1024;
constexpr auto kReportInterval = std::chrono::milliseconds(20);
constexpr qsizetype kWriteBytes = 256 * 1024;
// A watch page is held in memory whole; anything larger is no watch page.
constexpr qsizetype kMaxPageBytes = 16 * 1024 * 1024;
// Longest sleep in libcurl between two turns of the caller's OnWait.
constexpr int kPollMs = 50;
constexpr auto kWaitInterval = std::chrono::milliseconds(kPollMs);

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

bool StartsWithNoCase(const QByteArray &line, const char *prefix)
{
    return line.size() >= qsizetype(std::strlen(prefix))
        && qstrnicmp(line.constData(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

struct HttpClient::Impl {
    HttpClient *q = nullptr;
    CURL *curl = nullptr;
    // Drives the one easy handle, so that the wait can be cut into slices.
    CURLM *multi = nullptr;
    bool inTransfer = false;
    curl_slist *headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    int stallMs = 0;

    ~Impl()
    {
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    // One GET.
    std::function<bool(const char *, size_t)> sink;
    std::exception_ptr handlerError;
    QString sinkError;
    bool stalled = false;
    bool awaitingBytes = false; // a request went out and its answer is not complete
    Clock::time_point lastByte;
    bool newConnection = false;

    // The response being read; reset at each status line.
    long status = 0;
    bool chunked = false;
    bool hasLocation = false;
    std::int64_t declared = -1;
    bool inBody = false;
    std::int64_t received = 0;
    std::int64_t reported = -1; // count last given to OnWork
    Clock::time_point lastReport;

    // Runs an event handler; an error it raises ends the transfer and is
    // raised again once libcurl has returned. Time spent in the handler (a
    // question the user takes a while over) is no silence of the server's.
    template <class F> bool Raise(F &&call)
    {
        if (handlerError)
            return false;
        const Clock::time_point start = Clock::now();
        try {
            call();
        } catch (...) {
            handlerError = std::current_exception();
            return false;
        }
        if (awaitingBytes)
            lastByte += Clock::now() - start;
        return true;
    }
    bool Status(const QString &text)
    {
        return !q->OnStatus || Raise([&] { q->OnStatus(text); });
    }

    void Reset()
    {
        handlerError = nullptr;
        sinkError.clear();
        stalled = false;
        awaitingBytes = false;
        newConnection = false;
        status = 0;
        chunked = false;
        hasLocation = false;
        declared = -1;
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
        return d->Status(Texts::ResolvingHost(host)) ? 0 : 1;
    }

    static curl_socket_t OnOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
    {
        auto *d = static_cast<Impl *>(self);
        if (!d->Status(Texts::ConnectingTo(NumericAddress(&address->addr))))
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
            d->Status(QStringLiteral("Disconnecting."));
        const int rc = close(fd);
        if (connected)
            d->Status(QStringLiteral("Disconnected."));
        return rc;
    }

    static int OnPrereq(void *self, char *, char *, int, int)
    {
        auto *d = static_cast<Impl *>(self);
        // A reused connection was reported when it was made.
        const bool fresh = d->newConnection;
        d->newConnection = false;
        d->awaitingBytes = true;
        d->lastByte = Clock::now();
        if (fresh && !d->Status(Texts::Connected))
            return CURL_PREREQFUNC_ABORT;
        return CURL_PREREQFUNC_OK;
    }

    static size_t OnHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        const size_t n = size * count;
        d->lastByte = Clock::now();
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (StartsWithNoCase(line, "HTTP/")) {
            d->status = 0;
            d->chunked = false;
            d->hasLocation = false;
            d->declared = -1;
            d->inBody = false;
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 2)
                d->status = parts.at(1).toLong();
        } else if (StartsWithNoCase(line, "content-length:")) {
            bool ok = false;
            const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
            if (ok && length >= 0)
                d->declared = length;
        } else if (StartsWithNoCase(line, "transfer-encoding:")) {
            d->chunked = line.mid(18).toLower().contains("chunked");
        } else if (StartsWithNoCase(line, "location:")) {
            d->hasLocation = true;
        } else if (line.isEmpty()) {
            // End of a header block. Interim answers, redirects that are
            // followed and refusals have no body of interest.
            const bool followed = d->status >= 300 && d->status < 400 && d->hasLocation;
            if (d->status >= 200 && d->status < 400 && !followed) {
                if (d->chunked) {
                    d->declared = -1; // a chunked body's length is not declared
                    if (!d->Status(QStringLiteral("Chunk Started")))
                        return 0;
                }
                d->inBody = true;
                d->received = 0;
                d->reported = -1;
                if (d->q->OnWorkBegin && !d->Raise([&] { d->q->OnWorkBegin(d->declared); }))
                    return 0;
            }
        }
        return n;
    }

    static size_t OnBody(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Impl *>(self);
        const size_t n = size * count;
        d->lastByte = Clock::now();
        if (!d->inBody)
            return n;
        if (!d->sink(data, n))
            return 0;
        d->received += std::int64_t(n);
        // libcurl hands a body over in pieces of 16 KiB; each report lets window
        // messages run, so a fast transfer reports in larger steps.
        const Clock::time_point now = d->lastByte;
        const bool due = d->reported < 0 || d->received - d->reported >= kReportBytes
                      || now - d->lastReport >= kReportInterval
                      || (d->declared >= 0 && d->received >= d->declared);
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

    // Runs the transfer on the multi handle, handing OnWait a turn every
    // kPollMs or so. Returns libcurl's result for the transfer.
    CURLcode Drive()
    {
        if (curl_multi_add_handle(multi, curl) != CURLM_OK)
            return CURLE_FAILED_INIT;
        inTransfer = true;
        CURLcode result = CURLE_OK;
        bool done = false;
        Clock::time_point lastWait = Clock::now();
        while (!done) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || handlerError)
                break;
            if (running == 0) {
                // Ended without a word: count it as a failed transfer.
                result = CURLE_RECV_ERROR;
                break;
            }
            if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            const Clock::time_point now = Clock::now();
            if (awaitingBytes && now - lastByte > std::chrono::milliseconds(stallMs)) {
                stalled = true;
                break;
            }
            if (now - lastWait >= kWaitInterval) {
                lastWait = now;
                if (q->OnWait && !Raise([&] { q->OnWait(); }))
                    break;
            }
        }
        // Ends a transfer cut off above; a finished one is just detached.
        curl_multi_remove_handle(multi, curl);
        inTransfer = false;
        return result;
    }

    void Perform(const QString &url)
    {
        Reset();
        const QByteArray address = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        const CURLcode rc = Drive();
        awaitingBytes = false;
        if (handlerError)
            std::rethrow_exception(handlerError);
        if (stalled)
            throw HttpError(QStringLiteral("No data for %1 ms from %2").arg(stallMs).arg(url).toStdString());
        if (!sinkError.isEmpty())
            throw HttpError(sinkError.toStdString());
        if (rc != CURLE_OK) {
            const char *detail = errorText[0] ? errorText : curl_easy_strerror(rc);
            throw HttpError(QStringLiteral("%1: %2").arg(url, QString::fromUtf8(detail)).toStdString());
        }
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 400)
            throw HttpError(QStringLiteral("%1: status %2").arg(url).arg(code).toStdString());
        if (declared >= 0 && received < declared)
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
    d->multi = curl_multi_init();
    if (!d->curl || !d->multi)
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
    // Fewer, larger pieces: each one lets window messages run.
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
    d->stallMs = stallSec * 1000;
}

QString HttpClient::GetText(const QString &url)
{
    QByteArray body;
    d->sink = [this, &body](const char *data, size_t n) {
        if (body.size() + qsizetype(n) > kMaxPageBytes) {
            d->sinkError = QStringLiteral("The page is larger than %1 bytes").arg(kMaxPageBytes);
            return false;
        }
        body.append(data, qsizetype(n));
        return true;
    };
    d->Perform(url);
    char *type = nullptr;
    curl_easy_getinfo(d->curl, CURLINFO_CONTENT_TYPE, &type);
    return DecodePageBody(body, QByteArray(type ? type : ""));
}

void HttpClient::GetToFile(const QString &url, int fd)
{
    // Pieces are gathered into larger writes; whatever arrived is written out
    // however the transfer ends.
    QByteArray pending;
    pending.reserve(kWriteBytes);
    auto flush = [this, fd, &pending] {
        const char *data = pending.constData();
        size_t n = size_t(pending.size());
        while (n > 0) {
            const ssize_t w = write(fd, data, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                d->sinkError = QStringLiteral("Can't write the download: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
                pending.clear();
                return false;
            }
            data += w;
            n -= size_t(w);
        }
        pending.clear();
        return true;
    };
    d->sink = [&](const char *data, size_t n) {
        pending.append(data, qsizetype(n));
        return pending.size() < kWriteBytes || flush();
    };
    try {
        d->Perform(url);
    } catch (...) {
        flush();
        throw;
    }
    if (!flush())
        throw HttpError(d->sinkError.toStdString());
}
