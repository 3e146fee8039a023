#include "ParsingPart.h"

#include "AtomicOutput.h"
#include "Console.h"
#include "Failure.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirvex {

namespace {

// The report's first byte on the channel.
constexpr char kCommit = 'C', kRewind = 'R', kHandOver = 'H', kWriting = 'W';
// The parsing part's end of the channel.
int gChannel = -1;
// A note is one line; anything past this is not one of ours.
constexpr std::size_t kNoteLimit = 4096;

[[noreturn]] void Fail(const std::string &what)
{
    throw Failure(what + ": " + std::strerror(errno));
}

bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t ReadSome(int fd, char *data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Everything but 0..2 and `keep` is closed; standard input reads nothing,
// standard output is standard error (unless `keep` holds them).
void KeepOnly(std::vector<int> keep)
{
    // A starter that closed standard input may have left the input there.
    const auto kept = [&](int fd) { return std::find(keep.begin(), keep.end(), fd) != keep.end(); };
    UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null.valid() || (!kept(STDIN_FILENO) && ::dup2(null.get(), STDIN_FILENO) < 0)
        || (!kept(STDOUT_FILENO) && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0))
        Fail("cannot start the parsing part");
    if (null.get() <= STDERR_FILENO)
        null.release(); // it took a free standard descriptor's place: there it stays
    else
        null.reset();
    keep.push_back(STDERR_FILENO);
    std::sort(keep.begin(), keep.end());
    unsigned from = STDERR_FILENO + 1;
    for (int fd : keep) {
        if (fd < static_cast<int>(from))
            continue;
        if (static_cast<unsigned>(fd) > from)
            ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0u, 0);
}

[[noreturn]] void BeParser(int trusted, std::initializer_list<int> keep, UniqueFd channel,
                           const SandboxRoom &room, const std::function<ParserReport()> &parse)
{
    // Dies with the trusted part; it may have gone before the line took effect.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != trusted)
        ::_exit(1);
    BecomeParser();
    const int status = ReportFailures([&] {
        std::vector<int> fds(keep);
        fds.push_back(channel.get());
        KeepOnly(fds);
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        EnterSandbox(room);
        gChannel = channel.get();
        const ParserReport report = parse();
        const char kind = report.kind == ParserReport::Kind::Commit   ? kCommit
                          : report.kind == ParserReport::Kind::Rewind ? kRewind
                                                                      : kHandOver;
        if (!WriteAll(channel.get(), &kind, 1)
            || !WriteAll(channel.get(), report.text.data(), report.text.size()))
            Fail("cannot report to the trusted part");
        // The trusted part goes on while this process ends.
        channel.reset();
        return 0;
    });
    // Not a return: nothing of the trusted part's stack may run here. The
    // output went out by write(), so no buffer waits for exit's flushing,
    // and the process's teardown (static destructors, each library's fini)
    // would only copy pages it shares with the trusted part; sanitizer
    // builds keep their checks at exit.
#ifdef MIRVEX_SANITIZED
    std::exit(status);
#else
    ::_exit(status);
#endif
}

// The rest of a HandOver report, into a descriptor the converter reads first.
UniqueFd KeepHead(int channel)
{
    UniqueFd fd(::memfd_create("mirvex-input-head", MFD_CLOEXEC));
    if (!fd.valid())
        Fail("cannot keep the start of the input");
    char buffer[65536];
    for (;;) {
        const ssize_t n = ReadSome(channel, buffer, sizeof buffer);
        if (n < 0)
            Fail("cannot keep the start of the input");
        if (n == 0)
            break;
        if (!WriteAll(fd.get(), buffer, static_cast<std::size_t>(n)))
            Fail("cannot keep the start of the input");
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0)
        Fail("cannot keep the start of the input");
    return fd;
}

} // namespace

void BeginsWriting()
{
    if (!WriteAll(gChannel, &kWriting, 1))
        Fail("cannot report to the trusted part");
}

ParserReport RunParsingPart(std::initializer_list<int> keep, const SandboxRoom &room,
                            const std::function<ParserReport()> &parse, const std::function<void()> &writing,
                            const std::function<void()> &finished)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        Fail("cannot start the parsing part");
    UniqueFd channel(ends[0]), parserEnd(ends[1]);
    const int trusted = ::getpid();
    // A stop signal between fork and SetParser would leave the parser running.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        channel.reset();
        BeParser(trusted, keep, std::move(parserEnd), room, parse);
    }
    const int forkError = errno;
    if (pid > 0)
        SetParser(pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // Now only the parsing part holds the write end: its end is our EOF.
    parserEnd.reset();
    if (pid < 0) {
        channel.reset();
        errno = forkError;
        Fail("cannot start the parsing part");
    }

    ParserReport report;
    char kind = 0;
    while (ReadSome(channel.get(), &kind, 1) == 1 && kind == kWriting) {
        try {
            writing();
        } catch (...) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
            SetParser(0);
            channel.reset();
            throw;
        }
        kind = 0;
    }
    if (kind != 0) {
        if (kind == kHandOver) {
            report.headFd = KeepHead(channel.get());
        } else {
            char note[kNoteLimit];
            std::size_t size = 0;
            ssize_t n;
            while (size < sizeof note && (n = ReadSome(channel.get(), note + size, sizeof note - size)) > 0)
                size += static_cast<std::size_t>(n);
            report.text.assign(note, size);
            // The parsing part cannot hold the trusted part up by writing on.
            while (ReadSome(channel.get(), note, sizeof note) > 0) {}
        }
    }
    channel.reset();
    if (kind == kCommit)
        finished();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    SetParser(0);
    if (WIFSIGNALED(status)) {
        // EndAsParserDid ends the process: no destructor runs.
        report.headFd.reset();
        EndAsParserDid(WTERMSIG(status));
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok && kind == kCommit)
        report.kind = ParserReport::Kind::Commit;
    else if (ok && kind == kRewind)
        report.kind = ParserReport::Kind::Rewind;
    else if (ok && kind == kHandOver)
        report.kind = ParserReport::Kind::HandOver;
    else if (ok)
        throw Failure("the parsing part ended without a result");
    if (report.kind == ParserReport::Kind::Failed)
        report.headFd.reset();
    return report;
}

void AwaitInput(int fd)
{
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
}

} // namespace mirvex
