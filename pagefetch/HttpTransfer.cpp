/*
 * Carries one transfer from libcurl's callbacks to a verdict. Begin hands the easy handle to the
 * multi handle; the static callbacks then report connection steps, follow the headers and pass the
 * body to the sink, while Guard watches for stalls. Every end goes through Finish, which records
 * the first result and either quits the waiting loop or queues EndAsync. After that Conclude must
 * detach the handle before Judge turns the collected state into an HttpResult. Reset clears that
 * state before the next Begin.
 */
#include "pagefetch/HttpTransfer.h"

#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kReportBytes = 64 * 1024;
constexpr auto kReportInterval = std::chrono::milliseconds(20);

bool IsNumericHost(const QString &host)
{
    const QByteArray h = host.toLatin1();
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, h.constData(), buf) == 1 || inet_pton(AF_INET6, h.constData(), buf) == 1;
}

QString NumericAddress(const sockaddr *addr)
{
    // Stays empty for an address that is neither IPv4 nor IPv6.
    char text[INET6_ADDRSTRLEN] = {};
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, text, sizeof text);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

HttpClient::Impl::~Impl()
{
    // A transfer started without waiting may still be under way.
    if (inTransfer)
        events.Remove(curl);
    curl_easy_cleanup(curl);
    // Freed after the handle, because libcurl keeps a pointer to the header list and does not copy
    // it.
    curl_slist_free_all(headers);
}

std::int64_t HttpClient::Impl::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void HttpClient::Impl::Hook()
{
    CURL *c = curl;
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_FUNCTION, &Impl::OnResolverStart);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_DATA, this);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Impl::OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnCloseSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &Impl::OnPrereq);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    events.OnEnded = [this](CURL *easy, CURLcode code) {
        if (easy == curl)
            Finish(code);
    };
    events.OnActed = [this](bool failed, int running) { Acted(failed, running); };
    QObject::connect(&guardTimer, &QTimer::timeout, [this] { Guard(); });
}

bool HttpClient::Impl::Status(HttpStatus status, const QString &detail)
{
    // True when nobody listens. False means the handler failed, which most callbacks turn into the
    // value that makes libcurl abort.
    return !q->OnStatus || Raise([&] { q->OnStatus(status, detail); });
}

void HttpClient::Impl::Reset()
{
    handlerError = nullptr;
    handlerText.clear();
    sinkError.clear();
    stalled = false;
    stall.Done();
    newConnection = false;
    answer = ResponseHeaders();
    inBody = false;
    received = 0;
    // -1 means nothing is reported yet, so the first bytes of a body are reported however few they
    // are.
    reported = -1;
    errorText[0] = 0;
}

int HttpClient::Impl::OnResolverStart(void *, void *, void *self)
{
    auto *d = static_cast<Impl *>(self);
    char *url = nullptr;
    // The effective URL follows redirects, so the host is the one being looked up now, not the one
    // first asked for.
    curl_easy_getinfo(d->curl, CURLINFO_EFFECTIVE_URL, &url);
    const QString host = QUrl(QString::fromUtf8(url ? url : "")).host();
    if (host.isEmpty() || IsNumericHost(host))
        return 0;
    return d->Status(HttpStatus::Resolving, host) ? 0 : 1;
}

curl_socket_t HttpClient::Impl::OnOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
{
    auto *d = static_cast<Impl *>(self);
    if (!d->Status(HttpStatus::Connecting, NumericAddress(&address->addr)))
        return CURL_SOCKET_BAD;
    // The decoder must not inherit the connection.
    const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    // Set for each socket opened, even if its attempt fails later; OnPrereq reads it once a
    // connection is ready for the request.
    if (fd >= 0)
        d->newConnection = true;
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int HttpClient::Impl::OnCloseSocket(void *self, curl_socket_t fd)
{
    auto *d = static_cast<Impl *>(self);
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    // Only a connection that was made gets reported; a failed attempt is no disconnect.
    const bool connected = getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) == 0;
    // A handler's error cannot stop the closing, so both results are ignored and the descriptor is
    // closed in any case.
    if (connected)
        d->Status(HttpStatus::Disconnecting);
    const int rc = close(fd);
    if (connected)
        d->Status(HttpStatus::Disconnected);
    return rc;
}

int HttpClient::Impl::OnPrereq(void *self, char *, char *, int, int)
{
    auto *d = static_cast<Impl *>(self);
    // A reused connection was reported when it was made.
    const bool fresh = d->newConnection;
    // Cleared before the handler runs, so a further request over the same connection, such as
    // after a redirect, does not report it again.
    d->newConnection = false;
    d->stall.RequestSent(NowMs());
    if (fresh && !d->Status(HttpStatus::Connected))
        return CURL_PREREQFUNC_ABORT;
    return CURL_PREREQFUNC_OK;
}

size_t HttpClient::Impl::OnHeader(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<Impl *>(self);
    const size_t n = size * count;
    d->stall.Received(NowMs(), std::int64_t(n));
    const QByteArray line(data, qsizetype(n));
    // A new status line shuts the body off again, so pieces that follow it are passed over until
    // BodyBegins. Returning 0 instead of n makes libcurl fail the transfer.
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

size_t HttpClient::Impl::OnBody(char *data, size_t size, size_t count, void *self)
{
    auto *d = static_cast<Impl *>(self);
    const size_t n = size * count;
    const Clock::time_point now = Clock::now();
    d->stall.Received(NowMs(), std::int64_t(n));
    // The bytes are claimed as taken though they are dropped, since libcurl treats a smaller count
    // as a write error.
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
    // Say 16 KiB pieces arrive within 20 ms: the first is reported at 16 KiB, the next report
    // comes at 80 KiB, when 64 KiB more have arrived.
    if (due && !d->Report())
        return 0;
    return n;
}

bool HttpClient::Impl::Report()
{
    // Noted before the handler runs, so that Judge does not report the same count again at the
    // end.
    reported = received;
    lastReport = Clock::now();
    return !q->OnWork || Raise([&] { q->OnWork(received); });
}

// libcurl has acted on a socket or a time-out: ends the wait once the transfer is over.
void HttpClient::Impl::Acted(bool failed, int running)
{
    // A transfer that ended normally also arrives here with `running` at 0, but OnEnded has
    // already called Finish, which ignores this second call.
    if (failed)
        Finish(CURLE_FAILED_INIT);
    else if (handlerError)
        Finish(CURLE_ABORTED_BY_CALLBACK);
    else if (running == 0)
        Finish(CURLE_RECV_ERROR); // ended without a word: a failed transfer
}

// Every turn while the transfer waits: the stall limit and the caller's turn.
void HttpClient::Impl::Guard()
{
    // The timer runs on until Conclude, so it can still fire between the end and its handling.
    if (finished)
        return;
    if (stall.Stalled(NowMs(), QThread::currentThread()->loopLevel())) {
        stalled = true;
        // The code does not matter here: Judge looks at `stalled` before it looks at libcurl's
        // result.
        Finish(CURLE_OK);
        return;
    }
    if (q->OnWait && !Raise([&] { q->OnWait(); }))
        Finish(CURLE_ABORTED_BY_CALLBACK);
}

void HttpClient::Impl::Finish(CURLcode code)
{
    // The first end wins. A cancelled transfer keeps its abort code even if libcurl reports
    // another result afterwards.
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
            // Cancel may end transfer 5 at once, and its `done` may start transfer 6 before this
            // timer fires. EndAsync would then find a transfer under way and end the wrong one;
            // comparing 5 with 6 prevents that.
            if (which == generation)
                EndAsync();
        });
    }
}

// Hands the transfer to libcurl's multi handle; false when it refuses.
bool HttpClient::Impl::Begin(int level)
{
    finished = false;
    result = CURLE_OK;
    inTransfer = true;
    ++generation;
    // `level` is the event loop depth the transfer waits at: Drive passes one more than the
    // current depth, for the loop it is about to enter, while Start passes the current one.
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
void HttpClient::Impl::Conclude()
{
    guardTimer.stop();
    inTransfer = false;
    events.Listen(false);
    // Even a finished transfer stays attached until this call, and libcurl refuses to add an
    // attached handle again. It must run outside libcurl's callbacks, which is why Finish does not
    // call it.
    events.Remove(curl);
}

HttpResult HttpClient::Impl::Judge(const QString &url, CURLcode rc)
{
    // The checks below go from the most exact cause to the vaguest. A handler's error, a stall or
    // a sink's error also leaves an abort or write code in `rc`, whose text would hide the real
    // reason.
    stall.Done();
    const auto failed = [](const QString &error, long status = 0) {
        return HttpResult{false, error, status, false};
    };
    if (handlerError)
        return HandlerFailed();
    if (stalled)
        return failed(
            QStringLiteral("No data, or too little, for %1 ms from %2").arg(stall.Limit()).arg(url));
    if (!sinkError.isEmpty())
        return failed(sinkError);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (rc != CURLE_OK) {
        const char *detail = errorText[0] ? errorText : curl_easy_strerror(rc);
        // A status goes along only when it is a refusal: a connection lost after a 200 gives 0, a
        // 404 gives 404.
        return failed(QStringLiteral("%1: %2").arg(url, QString::fromUtf8(detail)), code >= 400 ? code : 0);
    }
    // libcurl may succeed with such a status as long as CURLOPT_FAILONERROR is not set, which
    // ApplySettings does.
    if (code >= 400)
        return failed(QStringLiteral("%1: status %2").arg(url).arg(code), code);
    // A declared length of -1 means none was given, so there is nothing to compare with.
    if (answer.Declared() >= 0 && received < answer.Declared())
        return failed(QStringLiteral("%1: body cut short").arg(url));
    // The last bytes of a body without a declared length.
    if (inBody && reported != received && !Report())
        return HandlerFailed();
    return {};
}

HttpResult HttpClient::Impl::HandlerFailed() const
{
    return {false,
            handlerText.isEmpty() ? QStringLiteral("An event handler ended the transfer") : handlerText, 0,
            true};
}

void HttpClient::Impl::Throw(const HttpResult &result)
{
    if (result.ok)
        return;
    // The stored exception is thrown again as it was, so the caller can catch its own type; the
    // result holds only its text.
    if (result.byHandler && handlerError)
        std::rethrow_exception(handlerError);
    throw HttpError(result.error.toStdString(), result.status);
}
