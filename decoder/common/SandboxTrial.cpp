/*
 * Takes a trial name from the environment, makes the one attempt that belongs to it and reports
 * how it ended. The report is reached only if the process survives the attempt. An unset or
 * unknown name leaves the run untouched and writes nothing.
 */
#include "SandboxTrial.h"

#include "Console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace mirvex {

namespace {

std::string Trial()
{
    const char *name = std::getenv("MIRVEX_TRIAL");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    return name ? name : "";
}

void Outcome(const std::string &name, int rc)
{
    WriteConsole("mirvex: trial " + name + ": "
                 + (rc < 0 ? "refused (" + std::string(std::strerror(errno)) + ")" : std::string("done"))
                 + "\n");
}

} // namespace

bool TrialWantsLandlockOnly()
{
    return Trial() == "landlock";
}

void RunTrial(int outputDir)
{
    const std::string name = Trial();
    int rc = 0;
    // Both names make the same attempt; they differ in whether EnterSandbox loaded the filter
    // before.
    if (name == "open" || name == "landlock") {
        rc = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
    } else if (name == "stat") {
        struct stat st {};
        rc = ::stat("/etc/hostname", &st);
    } else if (name == "ioctl") {
        termios t{};
        rc = ::ioctl(STDERR_FILENO, TCGETS, &t);
    } else if (name == "create") {
        rc = ::openat(outputDir, "intruder.sh", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    } else if (name == "socket") {
        rc = ::socket(AF_INET, SOCK_STREAM, 0);
    } else if (name == "exec") {
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        rc = ::execve(argv[0], argv, environ);
    } else if (name == "fork") {
        rc = ::fork();
        // The child leaves at once, so only the parent goes on with the run and reports.
        if (rc == 0)
            ::_exit(0);
    } else if (name == "thread") {
        int seen = 0;
        std::thread worker([&seen] { seen = 1; });
        // join makes the worker's write to `seen` visible here, so a plain int is enough.
        worker.join();
        rc = seen ? 0 : -1;
    } else {
        return;
    }
    Outcome(name, rc);
}

} // namespace mirvex
