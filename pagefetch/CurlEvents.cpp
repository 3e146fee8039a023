/*
 * Joins libcurl's multi interface to Qt's event loop. libcurl names the sockets and the time-out
 * it wants through OnSocket and OnTimer; the notifiers and the timer set up for them lead back
 * into Act, which lets libcurl work and then passes on what ended. m_listening decides whether Act
 * does anything, and m_inCurl keeps it from entering libcurl twice.
 */
#include "pagefetch/CurlEvents.h"

#include <algorithm>

CurlEvents::CurlEvents()
    : m_multi(curl_multi_init())
{
    if (!m_multi)
        return;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlEvents::OnSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlEvents::OnTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlEvents::~CurlEvents()
{
    // Closing connections calls back about their sockets; nobody listens any more.
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

bool CurlEvents::Add(CURL *easy)
{
    m_retired.clear();
    return curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlEvents::Remove(CURL *easy)
{
    curl_multi_remove_handle(m_multi, easy);
}

void CurlEvents::Listen(bool on)
{
    m_listening = on;
    for (auto &[fd, w] : m_watches)
        Arm(fd, w);
    // Switching on leaves the timer alone: libcurl sets it while a transfer is being added, and
    // that first time-out is what gets the transfer going.
    if (!on)
        m_timer.stop();
}

int CurlEvents::OnSocket(CURL *, curl_socket_t fd, int what, void *self, void *)
{
    auto *e = static_cast<CurlEvents *>(self);
    auto it = e->m_watches.find(fd);
    if (what == CURL_POLL_REMOVE) {
        if (it != e->m_watches.end()) {
            for (auto *n : {&it->second.read, &it->second.write}) {
                if (*n) {
                    (*n)->setEnabled(false);
                    e->m_retired.push_back(std::move(*n));
                }
            }
            // Forgotten at once, so that a new socket with the same descriptor number gets
            // notifiers of its own.
            e->m_watches.erase(it);
        }
        return 0;
    }
    Watch &w = it != e->m_watches.end() ? it->second : e->m_watches[fd];
    w.wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    w.wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    e->Arm(fd, w);
    return 0;
}

void CurlEvents::Arm(curl_socket_t fd, Watch &w)
{
    const auto arm = [this, fd](std::unique_ptr<QSocketNotifier> &n, QSocketNotifier::Type type, bool want,
                                int event) {
        if (!n && want) {
            n = std::make_unique<QSocketNotifier>(fd, type);
            // Qt makes a notifier enabled; this one stays off until `want` and m_listening are
            // both weighed below.
            n->setEnabled(false);
            QObject::connect(n.get(), &QSocketNotifier::activated, [this, fd, event] { Act(fd, event); });
        }
        if (n)
            n->setEnabled(want && m_listening);
    };
    arm(w.read, QSocketNotifier::Read, w.wantRead, CURL_CSELECT_IN);
    arm(w.write, QSocketNotifier::Write, w.wantWrite, CURL_CSELECT_OUT);
}

// libcurl asks to be called back after `ms` (-1: no more).
int CurlEvents::OnTimer(CURLM *, long ms, void *self)
{
    // QTimer counts in int milliseconds, so a longer wait is cut to a day (86,400,000 ms). A wait
    // of 0 fires from the event loop, not from inside this callback.
    auto *e = static_cast<CurlEvents *>(self);
    if (ms < 0)
        e->m_timer.stop();
    else
        e->m_timer.start(int(std::min<long>(ms, 24L * 3600 * 1000)));
    return 0;
}

void CurlEvents::Act(curl_socket_t fd, int event)
{
    if (!m_listening)
        return;
    if (m_inCurl) {
        // A handler let events run inside libcurl: a socket says so again,
        // a lapsed timer must be asked for again.
        if (fd == CURL_SOCKET_TIMEOUT)
            m_timer.start(1);
        return;
    }
    m_inCurl = true;
    int running = 0;
    const CURLMcode rc = curl_multi_socket_action(m_multi, fd, event, &running);
    m_inCurl = false;
    if (rc != CURLM_OK) {
        if (OnActed)
            OnActed(true, 0);
        return;
    }
    // Results are read before OnActed runs, so a transfer that has a result is not taken for one
    // that ended without any.
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && OnEnded)
            OnEnded(message->easy_handle, message->data.result);
    }
    if (OnActed)
        OnActed(false, running);
}
