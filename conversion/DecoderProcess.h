#pragma once

#include "common/UniqueFd.h"

#include <QStringList>

#include <optional>

#include <sys/types.h>

// The decoder child: started from an argument vector (no shell), with standard
// input, output and error taken from descriptors the caller made. Never waits
// on the calling thread.
class DecoderProcess {
public:
    DecoderProcess() = default;
    DecoderProcess(const DecoderProcess &) = delete;
    DecoderProcess &operator=(const DecoderProcess &) = delete;
    // Takes the child over; `other` is left released, without signalling it.
    DecoderProcess(DecoderProcess &&other) noexcept;
    // Releases the child held (as Release does) and takes `other`'s over.
    DecoderProcess &operator=(DecoderProcess &&other) noexcept;
    ~DecoderProcess();

    // Starts argv[0] with argv, its standard input from stdinFd and both its
    // standard output and error into outFd. Only these three descriptors reach
    // the child. `env` ("NAME=value") is added to this process's environment,
    // replacing a variable of the same name. False when no child was made; the
    // record is then unchanged.
    bool Start(const QStringList &argv, int stdinFd, int outFd, const QStringList &env = {});

    // Process id of the child started last; 0 once released or before any start.
    pid_t Pid() const { return m_pid; }

    // A descriptor that turns readable once the child has ended, for an event
    // loop to watch; -1 when released, before any start, or when the system
    // gives none (then only StillActive() tells).
    int EndFd() const { return m_endFd.get(); }

    // True while the child runs. Once it has ended it is reaped here, and it is
    // never signalled again.
    bool StillActive() noexcept;

    // Asks a running child to end (SIGTERM) without waiting; it is reaped later.
    // Does nothing for a child that has been reaped.
    void Terminate() noexcept;

    // Waits at most `ms` milliseconds for the child to end and reaps it. True
    // when it no longer runs. For a stop the user asked for, not for a batch.
    bool WaitFor(int ms);

    // Ends a child that did not answer Terminate() (SIGKILL).
    void Kill() noexcept;

    // True when the child has been reaped after exiting by itself with status 0.
    bool ExitedWithSuccess() const { return m_reaped && m_exitedZero; }
    // The signal that ended the reaped child; 0 when it exited by itself.
    int EndSignal() const { return m_reaped ? m_signal : 0; }

    // Forgets the child: Pid() reads 0 afterwards. A child not yet reaped
    // is reaped later by ReapOrphans().
    void Release();

private:
    // Reaps released children that have ended since, without waiting.
    static void ReapOrphans();

    pid_t m_pid = 0;
    UniqueFd m_endFd;
    bool m_reaped = false;
    bool m_exitedZero = false;
    int m_signal = 0;
};

// Both ends of a pipe.
struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};

// A new pipe with the given flags (O_CLOEXEC); none when the system gives none.
std::optional<PipeEnds> CreatePipe(int flags);
