/*
 * Carries termination signals from an asynchronous handler into the Qt event loop through a pipe.
 * OnSignal writes one byte, the notifier wakes the loop, and Drain emits Received for each byte.
 * The pipe is shared by the whole process, so one object at a time can own it.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Global because a signal handler gets no object; -1 means that no instance owns the pipe.
int g_pipe[2] = {-1, -1};

extern "C" void OnSignal(int signalNumber)
{
    // The handler may interrupt code that is about to read errno, and write() can change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a wake-up; dropping this one loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // One instance owns the handlers; a second one stays inactive.
    if (g_pipe[0] != -1 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_owner = true;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_owner)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default actions come back before the pipe is closed, so the handler cannot write to a
    // closed descriptor.
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    for (int &fd : g_pipe) {
        if (fd != -1)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::Drain()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    // The pipe is non-blocking, so the read fails once it is empty and the loop ends instead of
    // hanging.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit Received(bytes[i]);
    }
}
