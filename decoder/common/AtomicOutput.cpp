#include "AtomicOutput.h"

#include "Console.h"
#include "Failure.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirvex {

namespace {

// What the signal handler needs to remove the temporary file; written only
// while the stop signals are blocked.
volatile std::sig_atomic_t gArmed = 0;
int gDirFd = -1;
char gTempName[32];
// The parsing part while it runs (ParsingPart), ended with this process.
volatile pid_t gParser = 0;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Signals of a process that cannot go on; it still dies of them, but
// without leaving its temporary file.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals)
        sigaddset(&set, sig);
    return set;
}

// Holds the stop signals back for its lifetime.
class SignalBlock {
public:
    SignalBlock()
    {
        const sigset_t set = StopSet();
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

private:
    sigset_t old_;
};

void WriteRaw(const char *text)
{
    const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)n; // nothing left to do about a lost message
}

// What every dying signal does first: the temporary file goes, and the
// message that follows stands on a line of its own.
void RemoveTemporaryAndEndLine()
{
    if (gParser > 0)
        ::kill(gParser, SIGKILL);
    if (gArmed)
        ::unlinkat(gDirFd, gTempName, 0);
    if (gProgressLineOpen)
        WriteRaw("\n");
}

extern "C" void OnStopSignal(int sig)
{
    RemoveTemporaryAndEndLine();
    WriteRaw(sig == SIGINT   ? "mirvex: interrupted (SIGINT), nothing written\n"
             : sig == SIGHUP ? "mirvex: hung up (SIGHUP), nothing written\n"
                             : "mirvex: stopped (SIGTERM), nothing written\n");
    ::_exit(128 + sig);
}

extern "C" void OnFatalSignal(int sig)
{
    RemoveTemporaryAndEndLine();
    WriteRaw(sig == SIGABRT   ? "mirvex: aborted (SIGABRT), nothing written\n"
             : sig == SIGSEGV ? "mirvex: crashed (SIGSEGV), nothing written\n"
             : sig == SIGBUS  ? "mirvex: crashed (SIGBUS), nothing written\n"
                              : "mirvex: crashed (SIGFPE), nothing written\n");
    // The handler is reset to the default: a fault comes back when this
    // returns, a sent signal is still pending, and either ends the process.
    ::raise(sig);
}

const char *ParserEndText(int sig)
{
    switch (sig) {
    case SIGABRT: return "mirvex: aborted (SIGABRT), nothing written\n";
    case SIGSEGV: return "mirvex: crashed (SIGSEGV), nothing written\n";
    case SIGBUS: return "mirvex: crashed (SIGBUS), nothing written\n";
    case SIGFPE: return "mirvex: crashed (SIGFPE), nothing written\n";
    case SIGSYS: return "mirvex: stopped by its sandbox (SIGSYS), nothing written\n";
    case SIGKILL: return "mirvex: killed (SIGKILL), nothing written\n";
    default: return "mirvex: ended by a signal, nothing written\n";
    }
}

std::string ErrorText(int err)
{
    return std::strerror(err);
}

// The name the starter chose for the temporary file, when it has our form.
const char *GivenTempName()
{
    const char *name = std::getenv(WAVELARK_DECODER_PART_ENV);
    static constexpr char kPrefix[] = ".mirvex-", kSuffix[] = ".part";
    constexpr std::size_t kDigits = 12;
    if (!name || std::strlen(name) != sizeof kPrefix - 1 + kDigits + sizeof kSuffix - 1
        || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0
        || std::strcmp(name + sizeof kPrefix - 1 + kDigits, kSuffix) != 0)
        return nullptr;
    for (std::size_t i = 0; i < kDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[sizeof kPrefix - 1 + i])))
            return nullptr;
    return name;
}

void MakeTempName(char *out, std::size_t size)
{
    unsigned long long bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = (static_cast<unsigned long long>(::getpid()) << 32)
               ^ static_cast<unsigned long long>(std::clock())
               ^ static_cast<unsigned long long>(std::time(nullptr));
    std::snprintf(out, size, ".mirvex-%012llx.part", bits & 0xffffffffffffULL);
}

} // namespace

void InstallStopHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigfillset(&sa.sa_mask); // one handler at a time
    for (int sig : kStopSignals)
        sigaction(sig, &sa, nullptr);

    // A stack overflow still needs a stack for its handler.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    fatal.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigfillset(&fatal.sa_mask);
    for (int sig : kFatalSignals)
        sigaction(sig, &fatal, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void SetParser(int pid)
{
    gParser = pid;
}

void BecomeParser()
{
    gParser = 0;
    gArmed = 0; // the trusted part's file: it removes it
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kStopSignals)
        sigaction(sig, &dfl, nullptr);
    for (int sig : kFatalSignals)
        sigaction(sig, &dfl, nullptr);
}

void EndAsParserDid(int sig)
{
    gParser = 0;
    for (int stop : kStopSignals)
        if (sig == stop)
            OnStopSignal(sig);
    RemoveTemporaryAndEndLine();
    WriteRaw(ParserEndText(sig));
    // Ended by the same signal, so the starter sees what ended the work
    // (SIGSYS: its sandbox), without a core of this part, which holds nothing.
    ::prctl(PR_SET_DUMPABLE, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

int ExpectedParent()
{
    if (const char *given = std::getenv(WAVELARK_DECODER_PARENT_ENV)) {
        char *end = nullptr;
        errno = 0;
        const long pid = std::strtol(given, &end, 10);
        if (errno == 0 && end != given && *end == '\0' && pid > 1 && pid <= INT_MAX)
            return static_cast<int>(pid);
    }
    return ::getppid();
}

void EndWithParent(int parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the line above took effect.
    if (::getppid() != parent)
        ::raise(SIGTERM);
}

AtomicOutput::~AtomicOutput()
{
    // Disarms the signal handler before the folder's descriptor closes.
    Discard();
}

void AtomicOutput::Create(const std::string &target, bool overwrite)
{
    target_ = target;
    overwrite_ = overwrite;
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    targetName_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (targetName_.empty() || targetName_ == "." || targetName_ == "..")
        throw Failure("output " + Quoted(target) + " is not a file name");

    dirFd_.reset(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd_.valid())
        throw Failure("cannot use output folder " + Quoted(dir) + ": " + ErrorText(errno));

    struct stat st {};
    if (::fstatat(dirFd_.get(), targetName_.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode))
            throw Failure("output " + Quoted(target) + " is a folder");
        if (!overwrite)
            throw Failure("output " + Quoted(target) + " already exists and -y was not given");
    }

    // Unnamed until the work begins to write (Name): an input that stalls
    // before then leaves nothing, not even after SIGKILL.
    UniqueFd fd(::openat(dirFd_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (fd.valid()) {
        fd_ = std::move(fd);
        dir_ = dir;
        return;
    }
    CreateNamed(dir);
}

void AtomicOutput::CreateNamed(const std::string &dir)
{
    SignalBlock block;
    const char *given = GivenTempName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[sizeof gTempName];
        if (attempt == 0 && given)
            std::snprintf(name, sizeof name, "%s", given);
        else
            MakeTempName(name, sizeof name);
        UniqueFd fd(::openat(dirFd_.get(), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid() && errno == EEXIST)
            continue;
        if (!fd.valid())
            throw Failure("cannot create a file in output folder " + Quoted(dir) + ": " + ErrorText(errno));
        fd_ = std::move(fd);
        std::memcpy(gTempName, name, sizeof name);
        gDirFd = dirFd_.get();
        gArmed = 1;
        return;
    }
    throw Failure("cannot find a free temporary name in output folder " + Quoted(dir));
}

void AtomicOutput::Name()
{
    if (dir_.empty())
        return; // named from the start, or already
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    SignalBlock block;
    const char *given = GivenTempName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[sizeof gTempName];
        if (attempt == 0 && given)
            std::snprintf(name, sizeof name, "%s", given);
        else
            MakeTempName(name, sizeof name);
        if (::linkat(AT_FDCWD, self.c_str(), dirFd_.get(), name, AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            throw Failure("cannot create a file in output folder " + Quoted(dir_) + ": " + ErrorText(errno));
        }
        std::memcpy(gTempName, name, sizeof name);
        gDirFd = dirFd_.get();
        gArmed = 1;
        dir_.clear();
        return;
    }
    throw Failure("cannot find a free temporary name in output folder " + Quoted(dir_));
}

void AtomicOutput::Sync()
{
    if (syncError_ == -1)
        syncError_ = ::fsync(fd_.get()) != 0 && errno != EINVAL ? errno : 0;
}

void AtomicOutput::Commit()
{
    Name();
    // Data first, then the name: after a crash the target holds either the
    // old file or the whole new one.
    Sync();
    if (syncError_ != 0) {
        const int err = syncError_;
        Discard();
        throw Failure("cannot write output " + Quoted(target_) + ": " + ErrorText(err));
    }
    // Closed by hand: an error of close is one of the file's writes.
    if (::close(fd_.release()) != 0 && errno != EINTR) {
        const int err = errno;
        Discard();
        throw Failure("cannot write output " + Quoted(target_) + ": " + ErrorText(err));
    }

    // The stop signals stay blocked: once the file has its name the run has
    // succeeded, and a late SIGTERM must not report otherwise.
    const sigset_t set = StopSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    int rc = ::renameat2(dirFd_.get(), gTempName, dirFd_.get(), targetName_.c_str(),
                         overwrite_ ? 0 : RENAME_NOREPLACE);
    if (rc != 0 && !overwrite_ && (errno == EINVAL || errno == ENOSYS)) {
        // The file system or kernel cannot rename without replacing; a hard
        // link gives the same guarantee: it fails when the name is taken.
        rc = ::linkat(dirFd_.get(), gTempName, dirFd_.get(), targetName_.c_str(), 0);
        if (rc == 0)
            ::unlinkat(dirFd_.get(), gTempName, 0);
    }
    if (rc != 0) {
        const int err = errno;
        Discard();
        throw Failure(err == EEXIST ? "output " + Quoted(target_) + " appeared meanwhile; left alone"
                                    : "cannot name output " + Quoted(target_) + ": " + ErrorText(err));
    }
    gArmed = 0;
}

void AtomicOutput::Discard()
{
    dir_.clear();
    fd_.reset();
    if (gArmed) {
        SignalBlock block;
        ::unlinkat(gDirFd, gTempName, 0);
        gArmed = 0;
    }
}

} // namespace mirvex
