#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// A failed transfer: no connection, a name that cannot be resolved, a final
// status of 400 or more, a body shorter than declared, a time-out.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's one HTTP client, on a libcurl easy handle kept for its whole
// life so that cookies (in memory) and connections carry from request to request.
// Transfers block the calling thread; the events fire on it meanwhile.
// An error that an event handler raises ends the transfer and comes out of
// the GET unchanged.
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
    // has gone out. The defaults below until set.
    static constexpr int kDefaultConnectSec = 30;
    static constexpr int kDefaultStallSec = 60;
    void SetTimeouts(int connectSec, int stallSec);

    // A page's body as text: UTF-8 when the content type's charset says UTF-8
    // or UTF8 (any letter case), else one character per byte. Throws HttpError.
    QString GetText(const QString &url);

    // Writes the body into the open descriptor as it arrives; nothing of a
    // refused or redirected answer goes there. Throws HttpError.
    void GetToFile(const QString &url, int fd);

    // "Resolving hostname %s." before a name is looked up (never for a numeric
    // address, nor when the answer is known already), "Connecting to %s." with
    // the numeric address before each connection attempt, "Connected." once a
    // new connection stands (a reused one is not reported again),
    // "Disconnecting." and "Disconnected." around the close of a connection that
    // was made, "Chunk Started" when a chunked body begins.
    std::function<void(const QString &status)> OnStatus;
    // The declared body length when a body begins, -1 when none is declared
    // (a chunked body included).
    std::function<void(std::int64_t expected)> OnWorkBegin;
    // Bytes of the current body received so far: for its first bytes, then
    // whenever 64 KiB more have come or 20 ms have passed, and for its end.
    std::function<void(std::int64_t count)> OnWork;
    // While a transfer runs, at least every 100 ms however long a name lookup,
    // a connection or the next byte takes: the caller's chance to let window
    // messages run, or to end the transfer by raising an error.
    std::function<void()> OnWait;

    // True while a GET runs.
    bool InTransfer() const;

private:
    struct Impl;
    // Owns the libcurl handles; a constructor that throws leaves nothing behind.
    std::unique_ptr<Impl> d;
};
