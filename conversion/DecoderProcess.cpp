#include "conversion/DecoderProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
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
    release();
}

bool DecoderProcess::start(const QStringList &argv, int stdinFd, int outFd)
{
    if (argv.isEmpty())
        return false;
    reapOrphans();

    std::vector<QByteArray> args;
    args.reserve(argv.size());
    for (const QString &a : argv)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> cargv;
    for (QByteArray &a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // The pipe ends are close-on-exec; dup2 gives the child its three
    // standard handles and nothing else of ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);

    // The child starts with default signal handling whatever ours is.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;

    release();
    m_pid = pid;
    m_reaped = false;
    return true;
}

bool DecoderProcess::stillActive()
{
    if (m_pid == 0 || m_reaped)
        return false;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0)
        return true;
    // Ended, or not ours to wait for any more: either way it no longer runs.
    m_reaped = true;
    return false;
}

void DecoderProcess::terminate()
{
    if (m_pid != 0 && !m_reaped)
        ::kill(m_pid, SIGTERM);
}

void DecoderProcess::release()
{
    if (m_pid != 0 && !m_reaped)
        Orphans().push_back(m_pid);
    m_pid = 0;
    m_reaped = false;
}

void DecoderProcess::reapOrphans()
{
    auto &orphans = Orphans();
    for (auto it = orphans.begin(); it != orphans.end();) {
        const pid_t r = waitpid(*it, nullptr, WNOHANG);
        if (r == 0)
            ++it;
        else
            it = orphans.erase(it);
    }
}

bool CreatePipe(int &readEnd, int &writeEnd, int flags)
{
    int fds[2];
    if (::pipe2(fds, flags) != 0) {
        readEnd = writeEnd = -1;
        return false;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

void CloseHandle(int &fd)
{
    if (fd != -1) {
        ::close(fd);
        fd = -1;
    }
}
