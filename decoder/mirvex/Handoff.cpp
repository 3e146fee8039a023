/*
 * Replaces the running process with the transcoder found beside its own executable; the input
 * descriptors stay open across exec and are passed by number as options.
 */
#include "Handoff.h"

#include "Failure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace mirvex {

namespace {

void KeepAcrossExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    // Clears only the close-on-exec bit; with it set, exec would close the descriptor and its
    // number would mean nothing to the new program.
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) < 0)
        throw Failure(std::string("cannot pass the input on: ") + std::strerror(errno));
}

} // namespace

void HandOver(int argc, char **argv, int inputFd, int headFd)
{
    // Found through our own file, never through PATH; the build names it
    // (MIRVEX_TRANSCODER_NAME).
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw Failure(std::string("cannot find the program's own folder: ") + std::strerror(errno));
    // readlink writes no terminating zero, so the length must come from n.
    std::string program(self, static_cast<std::size_t>(n));
    // Keeps the last slash: "/opt/a/prog" becomes "/opt/a/".
    program.erase(program.rfind('/') + 1);
    program += MIRVEX_TRANSCODER_NAME;

    KeepAcrossExec(inputFd);
    std::vector<std::string> args{program, "--input-fd", std::to_string(inputFd)};
    if (headFd >= 0) {
        KeepAcrossExec(headFd);
        args.insert(args.end(), {"--head-fd", std::to_string(headFd)});
    }
    args.insert(args.end(), argv + 1, argv + argc);
    // Pointers are taken only once args is complete, since growing it could move the strings.
    std::vector<char *> pointers;
    for (std::string &arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execv(program.c_str(), pointers.data());
    throw Failure("cannot start " + Quoted(program) + " for this input: " + std::strerror(errno));
}

} // namespace mirvex
