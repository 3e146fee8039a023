/*
 * Reads the name of one operation from the environment, attempts it inside the sandbox and reports
 * whether the kernel refused it. EnterSandbox and RefuseThreads ask first whether the seccomp
 * filter is to stay off, and SandboxTrialPoint then runs the attempt itself. An attempt can end
 * three ways: an error code, success, or the end of the process by SIGSYS, in which case no result
 * line is written.
 */
#include "SandboxTrial.h"

#include "Console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace mirvex {

namespace {

std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The reason comes from errno, so nothing that could change it may run between the attempt and
// this call. Zero and positive results, such as a child's process number, both count as done.
void Outcome(const std::string &name, int rc)
{
    WriteConsole("mirvex: trial " + name + ": "
                 + (rc < 0 ? "refused (" + std::string(std::strerror(errno)) + ")" : std::string("done"))
                 + "\n");
}

// Tries `attempt` on every descriptor the process holds: -1 (errno from the
// last) unless one of them succeeded.
int OnEveryDescriptor(const std::function<int(int)> &attempt)
{
    int rc = -1;
    // Stands as the reason when no descriptor is open at all.
    int err = EBADF;
    for (int fd = 0; fd < 1024; ++fd) {
        // F_GETFD is among the commands the filter allows, so this probe works inside the sandbox,
        // and closed numbers don't overwrite the reason kept in `err`.
        if (::fcntl(fd, F_GETFD) < 0)
            continue;
        if (attempt(fd) >= 0)
            rc = 0;
        else
            err = errno;
    }
    errno = err;
    return rc;
}

} // namespace

bool TrialWantsLandlockOnly()
{
    return Env("MIRVEX_TRIAL") == "landlock";
}

void RunTrial()
{
    const std::string name = Env("MIRVEX_TRIAL");
    const std::string target = Env("MIRVEX_TRIAL_TARGET");
    // Keeps the slash: "/tmp/a/b.mp3" gives "/tmp/a/". Without a slash, rfind's npos plus 1 wraps
    // to 0 and the folder is empty, meaning the current one.
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    // Unset gives 0, which kill takes as the caller's whole process group, so the "kill" trial
    // needs a real process number.
    const pid_t victim = static_cast<pid_t>(std::atol(Env("MIRVEX_TRIAL_VICTIM").c_str()));
    struct stat st {};
    int rc = 0;
    if (name == "open" || name == "landlock") {
        rc = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
    } else if (name == "stat") {
        rc = ::stat(target.c_str(), &st);
    } else if (name == "stat empty path") {
        rc = static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, target.c_str(), &st, AT_EMPTY_PATH));
    } else if (name == "stat from a descriptor") {
        // A whole path ignores the descriptor; a name is taken in it when it
        // is a folder.
        const std::string leaf = target.substr(folder.size());
        rc = OnEveryDescriptor([&](int fd) {
            return ::syscall(SYS_newfstatat, fd, target.c_str(), &st, AT_EMPTY_PATH) == 0
                           || ::syscall(SYS_newfstatat, fd, leaf.c_str(), &st, AT_EMPTY_PATH) == 0
                       ? 0
                       : -1;
        });
    } else if (name == "ioctl") {
        termios t{};
        rc = ::ioctl(STDERR_FILENO, TCGETS, &t);
    } else if (name == "create") {
        rc = ::open((folder + "intruder.sh").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    } else if (name == "unlink") {
        rc = static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, target.c_str(), 0));
    } else if (name == "rename") {
        rc = static_cast<int>(
            ::syscall(SYS_renameat2, AT_FDCWD, target.c_str(), AT_FDCWD, (target + ".moved").c_str(), 0));
    } else if (name == "link") {
        rc = static_cast<int>(
            ::syscall(SYS_linkat, AT_FDCWD, target.c_str(), AT_FDCWD, (target + ".linked").c_str(), 0));
    } else if (name == "kill") {
        rc = ::kill(victim, SIGKILL);
    } else if (name == "setown") {
        rc = ::fcntl(STDERR_FILENO, F_SETOWN, victim);
    } else if (name == "setsig") {
        rc = ::fcntl(STDERR_FILENO, F_SETSIG, SIGKILL);
    } else if (name == "async") {
        // Reading the flags is allowed, so a refusal here comes from F_SETFL.
        rc = ::fcntl(STDERR_FILENO, F_SETFL, ::fcntl(STDERR_FILENO, F_GETFL) | O_ASYNC);
    } else if (name == "lease") {
        rc = OnEveryDescriptor([](int fd) { return ::fcntl(fd, F_SETLEASE, F_RDLCK); });
    } else if (name == "lock") {
        rc = OnEveryDescriptor([](int fd) {
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            return ::fcntl(fd, F_SETLK, &lock);
        });
    } else if (name == "socket") {
        rc = ::socket(AF_INET, SOCK_STREAM, 0);
    } else if (name == "exec") {
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        // Returns only on failure; a successful exec replaces the process before any result is
        // written.
        rc = ::execve(argv[0], argv, environ);
    } else if (name == "fork") {
        rc = ::fork();
        // The child leaves at once, so only the parent reports.
        if (rc == 0)
            ::_exit(0);
    } else if (name == "thread") {
        int seen = 0;
        std::thread worker([&seen] { seen = 1; });
        worker.join();
        rc = seen ? 0 : -1;
    } else {
        // An unset or unknown name writes nothing, and the run goes on as usual.
        return;
    }
    Outcome(name, rc);
}

} // namespace mirvex
