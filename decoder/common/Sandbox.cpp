#include "Sandbox.h"

#include "Failure.h"
#include "common/UniqueFd.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#ifdef MIRVEX_SANDBOX_TRIALS
#include "SandboxTrial.h"
#endif

// Sanitizer builds (MIRVEX_SANITIZED, set by the build for any -fsanitize=):
// their runtime needs calls the filter forbids, so a violation is only
// logged (see docs/hacking.md).
#if defined(MIRVEX_SANDBOX_LOG_ONLY) && !defined(MIRVEX_SANITIZED)
#error "MIRVEX_SANDBOX_LOG_ONLY is for sanitizer builds only"
#endif

#if defined(__x86_64__)
#define MIRVEX_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define MIRVEX_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "the sandbox's filter knows x86-64 and AArch64"
#endif

namespace mirvex {

namespace {

#ifdef MIRVEX_SANDBOX_LOG_ONLY
constexpr std::uint32_t kForbidden = SECCOMP_RET_LOG;
#else
constexpr std::uint32_t kForbidden = SECCOMP_RET_KILL_PROCESS;
#endif
constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;

constexpr std::uint32_t Errno([[maybe_unused]] int err)
{
#ifdef MIRVEX_SANDBOX_LOG_ONLY
    // LeakSanitizer reads /proc/PID/task at the end: refused calls go
    // through too, logged.
    return kForbidden;
#else
    return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(err) & SECCOMP_RET_DATA);
#endif
}

// The low word of a call's argument: every argument the filter looks at is
// an int or flags the kernel reads from the low 32 bits.
constexpr std::uint32_t ArgOffset(int index)
{
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + index * sizeof(std::uint64_t)
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                                      + sizeof(std::uint32_t)
#endif
    );
}

// One argument test: (argument & mask) == value.
struct Arg {
    int index;
    std::uint32_t value;
    std::uint32_t mask = ~0u;
};

// A seccomp BPF program built here rather than by libseccomp: compiling a
// filter with libseccomp took about a millisecond of every run, a tenth of a
// short clip's whole conversion. Each rule is one block, entered when the
// call's number matches and skipped otherwise; every block ends in a return.
class Filter {
public:
    Filter()
    {
        Emit(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
        Emit(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MIRVEX_AUDIT_ARCH, 1, 0));
        Emit(BPF_STMT(BPF_RET | BPF_K, kForbidden)); // another architecture's entry
        Emit(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
        // x32 calls are numbered from bit 30 on.
        Emit(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
        Emit(BPF_STMT(BPF_RET | BPF_K, kForbidden));
#endif
    }

    void Allow(long call)
    {
        Return(call, kAllow);
    }
    void Fail(long call, int err)
    {
        Return(call, Errno(err));
    }
    void Return(long call, std::uint32_t action)
    {
        const std::size_t head = Begin(call);
        Emit(BPF_STMT(BPF_RET | BPF_K, action));
        End(head);
    }

    // `then` when every test holds, else `otherwise`.
    void When(long call, std::initializer_list<Arg> tests, std::uint32_t then, std::uint32_t otherwise)
    {
        const std::size_t head = Begin(call);
        std::vector<std::size_t> misses;
        for (const Arg &test : tests) {
            Emit(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgOffset(test.index)));
            if (test.mask != ~0u)
                Emit(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, test.mask));
            misses.push_back(Emit(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, test.value, 0, 0)));
        }
        Emit(BPF_STMT(BPF_RET | BPF_K, then));
        const std::size_t miss = Emit(BPF_STMT(BPF_RET | BPF_K, otherwise));
        for (std::size_t at : misses)
            code_[at].jf = Offset(at, miss);
        End(head);
    }

    // `then` when (argument & mask) is one of `values`, else `otherwise`.
    void WhenAny(long call, int index, std::uint32_t mask, std::initializer_list<std::uint32_t> values,
                 std::uint32_t then, std::uint32_t otherwise)
    {
        const std::size_t head = Begin(call);
        Emit(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgOffset(index)));
        Emit(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
        std::vector<std::size_t> hits;
        for (std::uint32_t value : values)
            hits.push_back(Emit(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0)));
        Emit(BPF_STMT(BPF_RET | BPF_K, otherwise));
        const std::size_t hit = Emit(BPF_STMT(BPF_RET | BPF_K, then));
        for (std::size_t at : hits)
            code_[at].jt = Offset(at, hit);
        End(head);
    }

    // `otherwise` for every call not listed.
    void Load(std::uint32_t otherwise = kForbidden)
    {
        Emit(BPF_STMT(BPF_RET | BPF_K, otherwise));
        const sock_fprog program{static_cast<unsigned short>(code_.size()), code_.data()};
        if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            throw Failure(std::string("cannot start the sandbox: ") + std::strerror(errno));
    }

private:
    std::size_t Emit(sock_filter op)
    {
        code_.push_back(op);
        return code_.size() - 1;
    }
    static unsigned char Offset(std::size_t from, std::size_t to)
    {
        return static_cast<unsigned char>(to - from - 1);
    }
    // The number was loaded at the start, and no block that is skipped
    // changes it.
    std::size_t Begin(long call)
    {
        return Emit(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 0));
    }
    void End(std::size_t head)
    {
        code_[head].jf = Offset(head, code_.size());
    }

    std::vector<sock_filter> code_;
};

void AddRules(Filter &f, const SandboxRoom &room)
{
    // Its descriptors (the input, the temporary output, standard error, the
    // channel to the trusted part) and memory, never executable; the busiest
    // calls come first.
    for (long call : {SYS_read, SYS_write, SYS_lseek})
        f.Allow(call);
    // Waiting and waking within the process. pthread_join waits on the
    // thread's id word with a shared futex, which the kernel wakes.
    f.WhenAny(SYS_futex, 1, ~static_cast<std::uint32_t>(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME),
              {FUTEX_WAIT, FUTEX_WAKE, FUTEX_WAIT_BITSET, FUTEX_WAKE_BITSET, FUTEX_REQUEUE, FUTEX_CMP_REQUEUE,
               FUTEX_WAKE_OP},
              kAllow, kForbidden);
    f.When(SYS_mmap, {{2, 0, PROT_EXEC}}, kAllow, kForbidden);
    f.When(SYS_mprotect, {{2, 0, PROT_EXEC}}, kAllow, kForbidden);
    for (long call : {SYS_munmap, SYS_brk, SYS_mremap, SYS_madvise, SYS_pread64, SYS_readv, SYS_preadv,
                      SYS_writev, SYS_pwrite64, SYS_pwritev, SYS_fstat, SYS_close, SYS_ftruncate, SYS_fsync,
                      SYS_fdatasync, SYS_sync_file_range})
        f.Allow(call);
    // fstatat with AT_EMPTY_PATH still follows an absolute path, whatever
    // descriptor it names, and the filter cannot read the path: it fails, and
    // fstat goes to the kernel's fstat (see below).
    f.Fail(SYS_newfstatat, EACCES);
    // What the code and its libraries ask of a descriptor; the rest (owners,
    // signals on I/O, O_ASYNC, leases, locks, pipe sizes) fails.
    f.WhenAny(SYS_fcntl, 1, ~0u, {F_GETFD, F_SETFD, F_GETFL}, kAllow, Errno(EPERM));
    // The FLV reader keeps what a pipe delivered while it probes.
    f.When(SYS_memfd_create, {{1, MFD_CLOEXEC}}, kAllow, Errno(EPERM));

    // Clocks, randomness, signals, the end.
    for (long call :
         {SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_clock_nanosleep, SYS_nanosleep,
          SYS_getrandom, SYS_rt_sigreturn, SYS_rt_sigprocmask, SYS_restart_syscall, SYS_getpid, SYS_gettid,
          SYS_sched_yield, SYS_sched_getaffinity, SYS_exit, SYS_exit_group})
        f.Allow(call);
#ifdef SYS_time
    f.Allow(SYS_time);
#endif
    // raise() and abort(): to itself only, never to another process.
    const auto self = static_cast<std::uint32_t>(::getpid());
    f.When(SYS_tgkill, {{0, self}}, kAllow, kForbidden);
    f.When(SYS_kill, {{0, self}}, kAllow, kForbidden);

    // A late library call that wants a path or a terminal fails cleanly.
    for (long call : {SYS_openat, SYS_statx, SYS_faccessat, SYS_faccessat2, SYS_readlinkat})
        f.Fail(call, EACCES);
#ifdef SYS_open
    for (long call : {SYS_open, SYS_creat, SYS_stat, SYS_lstat, SYS_access, SYS_readlink})
        f.Fail(call, EACCES);
#endif
    f.Fail(SYS_openat2, ENOSYS);
    f.Fail(SYS_ioctl, ENOTTY);

    if (room.threads) {
        // New threads, never a new process: clone3's flags lie in memory the
        // filter cannot read, so it is refused and glibc falls back to clone.
        f.When(SYS_clone, {{0, CLONE_THREAD, CLONE_THREAD}}, kAllow, kForbidden);
        f.Fail(SYS_clone3, ENOSYS);
        f.Allow(SYS_set_robust_list);
        f.Allow(SYS_rseq);
        // glibc sets its cancellation signal's handler with the first thread.
        f.Allow(SYS_rt_sigaction);
        // RefuseThreads: a further filter, which can only narrow this one;
        // no flags, so no listener and nothing for other threads.
        f.When(SYS_seccomp, {{0, SECCOMP_SET_MODE_FILTER}, {1, 0}}, kAllow, kForbidden);
    }
}

// Landlock's calls, which glibc does not wrap.
int CreateRuleset(const void *attr, std::size_t size, std::uint32_t flags)
{
    return static_cast<int>(::syscall(SYS_landlock_create_ruleset, attr, size, flags));
}

// Every file system access right of each ABI version, counted from 1.
std::uint64_t HandledFsRights(int abi)
{
    std::uint64_t rights = (1ull << 13) - 1; // execute .. make symlink
    if (abi >= 2)
        rights |= 1ull << 13; // refer
    if (abi >= 3)
        rights |= 1ull << 14; // truncate
    if (abi >= 5)
        rights |= 1ull << 15; // ioctl on devices
    return rights;
}

// The ruleset's attributes as of ABI 6; older kernels take a prefix. Debian
// 12's headers stop before the scopes.
struct RulesetAttr {
    std::uint64_t fs;
    std::uint64_t net;
    std::uint64_t scoped;
};
constexpr std::uint64_t kNetTcpBindAndConnect = 3;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1;
constexpr std::uint64_t kScopeSignal = 2;

// No path at all, no TCP port, and (ABI 6) no signal or abstract socket
// beyond the domain. Quietly nothing on a kernel without Landlock.
[[maybe_unused]] void RestrictPaths()
{
    const int abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return;
    const RulesetAttr attr{HandledFsRights(abi), abi >= 4 ? kNetTcpBindAndConnect : 0,
                           abi >= 6 ? kScopeAbstractUnixSocket | kScopeSignal : 0};
    const std::size_t size = abi >= 6 ? sizeof attr : abi >= 4 ? 2 * sizeof attr.fs : sizeof attr.fs;
    UniqueFd ruleset(CreateRuleset(&attr, size, 0));
    if (!ruleset.valid())
        throw Failure(std::string("cannot start the sandbox: ") + std::strerror(errno));
    const bool ok = ::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) == 0;
    const int err = errno;
    // The sandbox holds no descriptor of its own.
    ruleset.reset();
    if (!ok)
        throw Failure(std::string("cannot start the sandbox: ") + std::strerror(err));
}

} // namespace

void LimitMemory()
{
#ifndef MIRVEX_SANITIZED // shadow memory, and TSan's allocator reserves far more
    const rlimit limit{kMemoryLimit, kMemoryLimit};
    ::setrlimit(RLIMIT_DATA, &limit);
#endif
}

void EnterSandbox(const SandboxRoom &room)
{
    // Required by both layers, and no exec could gain privileges anyway.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        throw Failure(std::string("cannot start the sandbox: ") + std::strerror(errno));
#ifdef MIRVEX_SANDBOX_TRIALS
    const bool landlockOnly = TrialWantsLandlockOnly();
#else
    constexpr bool landlockOnly = false;
#endif
#ifndef MIRVEX_SANDBOX_LOG_ONLY // Landlock cannot only log
    RestrictPaths();
#endif
    if (!landlockOnly) {
        Filter filter;
        AddRules(filter, room);
        filter.Load();
    }
}

void RefuseThreads()
{
#ifdef MIRVEX_SANDBOX_TRIALS
    if (TrialWantsLandlockOnly())
        return;
#endif
    Filter filter;
    filter.Return(SYS_clone, kForbidden);
    filter.Return(SYS_clone3, kForbidden);
    filter.Load(kAllow); // the rest stays as the first filter has it
}

void SandboxTrialPoint()
{
#ifdef MIRVEX_SANDBOX_TRIALS
    RunTrial();
#endif
}

} // namespace mirvex

// glibc's fstat asks the kernel for fstatat(fd, "", AT_EMPTY_PATH), which the
// filter refuses; these take the program's and its libraries' calls (the
// executable's symbols come first) to the kernel's own fstat, which names
// no path.
extern "C" int fstat(int fd, struct stat *buf) noexcept
{
    return static_cast<int>(::syscall(SYS_fstat, fd, buf));
}

extern "C" int fstat64(int fd, struct stat64 *buf) noexcept
{
    return static_cast<int>(::syscall(SYS_fstat, fd, buf));
}
