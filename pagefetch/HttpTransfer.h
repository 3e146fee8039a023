#pragma once

#include "pagefetch/CurlEvents.h"
#include "pagefetch/HttpClient.h"
#include "pagefetch/ResponseHeaders.h"
#include "pagefetch/StallRules.h"

#include <QEventLoop>
#include <QTimer>

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>

// One transfer's life on the client's easy handle: libcurl's callbacks, the
// caller's events run from them, the stall rules' turns, and what came of it.
// HttpClient.cpp starts transfers and waits for them; this is what runs meanwhile.
struct HttpClient::Impl {
    using Clock = std::chrono::steady_clock;

    HttpClient *q = nullptr;
    CURL *curl = nullptr;
    bool inTransfer = false;
    curl_slist *headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    // One GET.
    std::function<bool(const char *, size_t)> sink;
    std::exception_ptr handlerError;
    QString handlerText; // its what(), when it has one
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
    std::function<void(const HttpResult &)> asyncDone;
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

    ~Impl();

    // The stall rules' clock.
    static std::int64_t NowMs();

    // Sets the callbacks below on the easy handle.
    void Hook();
    // Forgets the last transfer's state.
    void Reset();

    // Runs an event handler; an error it raises ends the transfer.
    // Time spent in the handler (a question the user takes a while over) is
    // no silence of the server's.
    template <class F>
    bool Raise(F &&call)
    {
        if (handlerError)
            return false;
        const std::int64_t start = NowMs();
        // An exception must not cross libcurl's C frames: it is kept, and
        // ends the transfer; a blocking GET raises it again once libcurl has
        // returned, the others report it in their HttpResult.
        try {
            call();
        } catch (const std::exception &e) {
            handlerError = std::current_exception();
            handlerText = QString::fromUtf8(e.what());
            return false;
        } catch (...) {
            handlerError = std::current_exception();
            return false;
        }
        stall.Held(NowMs() - start);
        return true;
    }
    bool Status(HttpStatus status, const QString &detail = QString());
    bool Report();

    static int OnResolverStart(void *, void *, void *self);
    static curl_socket_t OnOpenSocket(void *self, curlsocktype, curl_sockaddr *address);
    static int OnCloseSocket(void *self, curl_socket_t fd);
    static int OnPrereq(void *self, char *, char *, int, int);
    static size_t OnHeader(char *data, size_t size, size_t count, void *self);
    static size_t OnBody(char *data, size_t size, size_t count, void *self);

    // libcurl has acted on a socket or a time-out: ends the wait once the transfer is over.
    void Acted(bool failed, int running);
    // Every turn while the transfer waits: the stall limit and the caller's turn.
    void Guard();
    void Finish(CURLcode code);
    // Hands the transfer to libcurl's multi handle; false when it refuses.
    bool Begin(int level);
    // The transfer has ended: nothing of it calls for attention any more.
    void Conclude();
    // What came of a transfer that has ended; an error a handler raised
    // stays in handlerError as well.
    HttpResult Judge(const QString &url, CURLcode rc);
    HttpResult HandlerFailed() const;
    // The blocking GETs' way to fail: the handler's error as it was raised,
    // else an HttpError.
    void Throw(const HttpResult &result);

    // The GETs' two ways of waiting (HttpClient.cpp).
    CURLcode Drive();
    HttpResult Perform(const QString &url);
    void Start(const QString &url, std::function<void(const HttpResult &)> done);
    void EndAsync();
};
