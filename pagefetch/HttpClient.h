#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// What the client reports about its connections.
enum class HttpStatus {
    Resolving, // before a host name is looked up; the detail is the name
    Connecting, // before a connection attempt; the detail is the numeric address
    Connected, // a new connection stands (a reused one is not reported again)
    Disconnecting, // before a connection that was made is closed
    Disconnected, // after it was closed
    ChunkStarted, // a body in chunked transfer coding begins
};

// A failed transfer: no connection, a name that cannot be resolved, a final
// status of 400 or more, a body shorter than declared, a time-out.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    HttpError(const std::string &what, long status)
        : std::runtime_error(what)
        , m_status(status)
    {
    }
    // The final HTTP status when the server answered with 400 or more; 0 otherwise.
    long Status() const { return m_status; }

private:
    long m_status = 0;
};

// How a transfer that was started without a wait ended: what the blocking
// form would raise, as a value.
struct HttpResult {
    bool ok = true;
    // When it failed: the text of the HttpError the blocking form raises, or
    // of the error an event handler raised.
    QString error;
    // The final HTTP status when the server answered with 400 or more; 0 otherwise.
    long status = 0;
    // An event handler ended the transfer by raising an error (the caller's own stop).
    bool byHandler = false;
};

// The program's one HTTP client, on a libcurl easy handle kept for its whole
// life so that cookies (in memory) and connections carry from request to
// request. A blocking GET returns once its transfer has ended, but meanwhile
// it waits in a nested event loop of the calling thread: its events fire
// there, and so does everything else the thread has to handle (window
// events, timers). An error that an event handler raises ends the transfer
// and comes out of the blocking GET unchanged (the others report it in their
// HttpResult). Leaving the thread's event loops (QCoreApplication::exit)
// ends a transfer under way after one last OnWait.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Request headers, redirects (at most 10 in a row), cookies, HTTP/1.1, no proxy,
    // and a status of 400 or more counted as a failure.
    void ApplySettings();
    // The longest wait for a connection, and for the next byte once a request
    // has gone out; a transfer that brings less than 1 KiB/s over that long
    // counts as stalled too. The defaults below until set.
    static constexpr int kDefaultConnectSec = 30;
    static constexpr int kDefaultStallSec = 60;
    void SetTimeouts(int connectSec, int stallSec);

    // A page's body as text: UTF-8 when the content type's charset says UTF-8
    // or UTF8 (any letter case), else one character per byte. Throws HttpError.
    QString GetText(const QString &url);

    // Writes the body into the open descriptor as it arrives; nothing of a
    // refused or redirected answer goes there. Throws HttpError.
    void GetToFile(const QString &url, int fd);

    // The same two GETs without a wait of their own: they return at once, the
    // transfer runs from the thread's event loop with the same events and
    // stall rules, and `done` runs from the event loop once it has ended,
    // with how it ended; nothing is thrown. One transfer at a time; the
    // descriptor stays open until `done`.
    void StartGetText(const QString &url,
                      std::function<void(const QString &text, const HttpResult &result)> done);
    void StartGetToFile(const QString &url, int fd, std::function<void(const HttpResult &result)> done);
    // Ends a transfer started without a wait; its `done` runs before this
    // returns, as a failure (from the event loop when called from one of
    // the client's own events).
    void Cancel();

    // A step of a connection (see HttpStatus). Resolving never comes for a
    // numeric address, nor when the answer is known already.
    std::function<void(HttpStatus status, const QString &detail)> OnStatus;
    // The declared body length when a body begins, -1 when none is declared
    // (a chunked body included).
    std::function<void(std::int64_t expected)> OnWorkBegin;
    // Bytes of the current body received so far: for its first bytes, then
    // whenever 64 KiB more have come or 20 ms have passed, and for its end.
    std::function<void(std::int64_t count)> OnWork;
    // While a transfer runs, at least every 100 ms however long a name lookup,
    // a connection or the next byte takes: the caller's chance to end the
    // transfer by raising an error.
    std::function<void()> OnWait;

    // True while a GET runs.
    bool InTransfer() const;

private:
    struct Impl;
    // Owns the libcurl handles; a constructor that throws leaves nothing behind.
    std::unique_ptr<Impl> d;
};
