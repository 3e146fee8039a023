/*
 * Runs a decoder as a child process and keeps its id until it is reaped. Start builds the argument
 * and environment vectors, spawns the child and opens a pidfd for its end. StillActive is where a
 * held child is reaped and its exit recorded, so the exit results mean something only after it has
 * returned false. Release hands an unreaped id to a process-wide list, which the next Start with a
 * non-empty argv sweeps, so letting go of a child never blocks.
 */
#include "conversion/DecoderProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {
// Children that were let go while still running; reaped without waiting.
std::vector<pid_t> &Orphans()
{
    static std::vector<pid_t> orphans;
    return orphans;
}
} // namespace

DecoderProcess::~DecoderProcess()
{
    Release();
}

// Zeroing the other's id keeps its destructor from putting the child on the orphan list, where it
// would be reaped behind the new holder's back.
DecoderProcess::DecoderProcess(DecoderProcess &&other) noexcept
    : m_pid(std::exchange(other.m_pid, 0))
    , m_endFd(std::move(other.m_endFd))
    , m_reaped(std::exchange(other.m_reaped, false))
    , m_exitedZero(std::exchange(other.m_exitedZero, false))
    , m_signal(std::exchange(other.m_signal, 0))
{
}

DecoderProcess &DecoderProcess::operator=(DecoderProcess &&other) noexcept
{
    if (this != &other) {
        Release();
        m_pid = std::exchange(other.m_pid, 0);
        m_endFd = std::move(other.m_endFd);
        m_reaped = std::exchange(other.m_reaped, false);
        m_exitedZero = std::exchange(other.m_exitedZero, false);
        m_signal = std::exchange(other.m_signal, 0);
    }
    return *this;
}

bool DecoderProcess::Start(const QStringList &argv, int stdinFd, int outFd, const QStringList &env)
{
    if (argv.isEmpty())
        return false;
    ReapOrphans();

    // args owns the bytes cargv points into, so it is filled completely before the first pointer
    // is taken, and it outlives the spawn.
    std::vector<QByteArray> args;
    args.reserve(argv.size());
    for (const QString &a : argv)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> cargv;
    for (QByteArray &a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::vector<QByteArray> added;
    for (const QString &e : env)
        added.push_back(QFile::encodeName(e));
    std::vector<char *> cenv;
    for (char **e = environ; *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        // The length includes the '=', so "HOME=/a" compares 5 characters: an added "HOME=/b"
        // replaces it, an added "HOMEDIR=/b" does not.
        const std::size_t nameLength = eq ? std::size_t(eq - *e) + 1 : std::strlen(*e);
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const QByteArray &a) {
            return std::size_t(a.size()) >= nameLength && std::strncmp(a.constData(), *e, nameLength) == 0;
        });
        if (!replaced)
            cenv.push_back(*e);
    }
    for (QByteArray &a : added)
        cenv.push_back(a.data());
    cenv.push_back(nullptr);

    // dup2 gives the child its three standard handles, and every other
    // descriptor is closed: libraries we use open some without close-on-exec.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The child starts with default signal handling whatever ours is.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Closing from 3 up comes after the three dup2 actions, as file actions run in order and it
    // would otherwise close their sources. The first step to fail ends the chain, and nothing is
    // spawned.
    const bool ready =
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO) == 0
        && posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO) == 0
        && posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO) == 0
        && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0
        && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0
        && posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path without searching PATH, and returns an error number
    // instead of setting errno; -1 stands for a failed preparation.
    const int rc = ready ? posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data()) : -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;

    Release();
    m_pid = pid;
    // Not reaped until we wait for it, so the id still names our child here.
    // (glibc's own wrapper is declared without C linkage in its 2.36 headers.)
    m_endFd.reset(int(::syscall(SYS_pidfd_open, pid, 0)));
    m_reaped = false;
    m_exitedZero = false;
    m_signal = 0;
    return true;
}

bool DecoderProcess::StillActive() noexcept
{
    if (m_pid == 0 || m_reaped)
        return false;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return true;
    // Ended, or not ours to wait for any more: either way it no longer runs.
    m_reaped = true;
    // If waitpid failed, r is -1: the child counts as ended, yet neither as a success nor as
    // killed by a signal.
    m_exitedZero = r == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m_signal = r == m_pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return false;
}

bool DecoderProcess::WaitFor(int ms)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (StillActive()) {
        // The child is checked before the clock, so even 0 ms gives one check; the sleep can
        // overrun the limit by about 5 ms.
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void DecoderProcess::Kill() noexcept
{
    // Once reaped, the id may belong to an unrelated process, so it must not be signalled.
    if (m_pid != 0 && !m_reaped)
        ::kill(m_pid, SIGKILL);
}

void DecoderProcess::Terminate() noexcept
{
    if (m_pid != 0 && !m_reaped)
        ::kill(m_pid, SIGTERM);
}

void DecoderProcess::Release()
{
    if (m_pid != 0 && !m_reaped)
        Orphans().push_back(m_pid);
    m_pid = 0;
    m_endFd.reset();
    m_reaped = false;
    m_exitedZero = false;
    m_signal = 0;
}

void DecoderProcess::ReapOrphans()
{
    auto &orphans = Orphans();
    for (auto it = orphans.begin(); it != orphans.end();) {
        const pid_t r = waitpid(*it, nullptr, WNOHANG);
        // An error drops the id too; kept, it would be tried again at each start.
        if (r == 0)
            ++it;
        else
            it = orphans.erase(it);
    }
}

std::optional<PipeEnds> CreatePipe(int flags)
{
    int fds[2];
    if (::pipe2(fds, flags) != 0)
        return std::nullopt;
    return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}
