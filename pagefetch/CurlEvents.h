#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Drives libcurl's transfers from the thread's Qt event loop: a multi
// handle, a socket notifier for each socket libcurl asks to watch, and a
// timer for the time-outs it asks for.
class CurlEvents {
public:
    CurlEvents();
    ~CurlEvents();
    CurlEvents(const CurlEvents &) = delete;
    CurlEvents &operator=(const CurlEvents &) = delete;

    // False when libcurl could not make its multi handle.
    bool Valid() const { return m_multi != nullptr; }
    // Hands a transfer to the multi handle; false when libcurl refuses it.
    bool Add(CURL *easy);
    // Ends a transfer cut off; a finished one is just detached.
    void Remove(CURL *easy);
    // Whether the sockets and the timer may call for attention. Off between
    // transfers, so that an idle connection never calls libcurl back from
    // the window's own loop, and once a transfer has ended.
    void Listen(bool on);
    // True while libcurl runs: it must not be called from its own callbacks.
    bool InCurl() const { return m_inCurl; }

    // After libcurl has acted: `OnEnded` for each transfer it reports done,
    // then `OnActed` with the number still running, or with `failed` when
    // libcurl refused to act.
    std::function<void(CURL *easy, CURLcode result)> OnEnded;
    std::function<void(bool failed, int running)> OnActed;

    // A context for work queued to the event loop, gone with this object.
    QObject *Context() { return &m_timer; }

private:
    // The sockets libcurl asked us to watch, and what for.
    struct Watch {
        std::unique_ptr<QSocketNotifier> read, write;
        bool wantRead = false;
        bool wantWrite = false;
    };

    static int OnSocket(CURL *, curl_socket_t fd, int what, void *self, void *);
    static int OnTimer(CURLM *, long ms, void *self);
    void Arm(curl_socket_t fd, Watch &w);
    // Hands libcurl what happened on a socket, or that its time is up.
    void Act(curl_socket_t fd, int event);

    CURLM *m_multi = nullptr;
    std::map<curl_socket_t, Watch> m_watches;
    // Notifiers of sockets libcurl let go: one of them may be the one whose
    // signal is running, so they go only when no transfer is under way.
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
    QTimer m_timer;
    bool m_listening = false;
    bool m_inCurl = false;
};
