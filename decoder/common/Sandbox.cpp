#include "Sandbox.h"

#include "Failure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef MIRVEX_SANDBOX_TRIALS
#include "SandboxTrial.h"
#endif

// Sanitizer builds: their runtime needs calls the filter forbids, so a
// violation is only logged (see docs/hacking.md).
#if defined(MIRVEX_SANDBOX_LOG_ONLY) && !defined(__SANITIZE_ADDRESS__)
#error "MIRVEX_SANDBOX_LOG_ONLY is for sanitizer builds only"
#endif

namespace mirvex {

namespace {

#ifdef MIRVEX_SANDBOX_LOG_ONLY
constexpr std::uint32_t kForbidden = SCMP_ACT_LOG;
#else
constexpr std::uint32_t kForbidden = SCMP_ACT_KILL_PROCESS;
#endif

// Owns a libseccomp filter under construction.
class Filter {
public:
    Filter()
        : ctx_(seccomp_init(kForbidden))
    {
        if (!ctx_)
            throw Failure("cannot start the sandbox: out of memory");
        // A call made through another architecture's entry ends the process too.
        Check(seccomp_attr_set(ctx_, SCMP_FLTATR_ACT_BADARCH, kForbidden));
    }
    ~Filter() { seccomp_release(ctx_); }
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    void Allow(int call) { Check(seccomp_rule_add(ctx_, SCMP_ACT_ALLOW, call, 0)); }
    void Fail(int call, int err) { Check(seccomp_rule_add(ctx_, SCMP_ACT_ERRNO(err), call, 0)); }
    template <class... Args>
    void AllowIf(int call, Args... args)
    {
        const scmp_arg_cmp cmp[] = {args...};
        Check(seccomp_rule_add_array(ctx_, SCMP_ACT_ALLOW, call, sizeof...(Args), cmp));
    }
    template <class... Args>
    void FailIf(int call, int err, Args... args)
    {
        const scmp_arg_cmp cmp[] = {args...};
        Check(seccomp_rule_add_array(ctx_, SCMP_ACT_ERRNO(err), call, sizeof...(Args), cmp));
    }
    void Load() { Check(seccomp_load(ctx_)); }

private:
    static void Check(int rc)
    {
        if (rc < 0)
            throw Failure(std::string("cannot start the sandbox: ") + std::strerror(-rc));
    }
    scmp_filter_ctx ctx_;
};

void AddRules(Filter &f, const SandboxRoom &room)
{
    // Its descriptors: the input, the temporary output, standard error.
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(write),
                     SCMP_SYS(writev), SCMP_SYS(pwrite64), SCMP_SYS(pwritev), SCMP_SYS(lseek),
                     SCMP_SYS(fstat), SCMP_SYS(close), SCMP_SYS(fcntl), SCMP_SYS(ftruncate), SCMP_SYS(fsync),
                     SCMP_SYS(fdatasync), SCMP_SYS(sync_file_range)})
        f.Allow(call);
    // glibc's fstat is fstatat(fd, "", AT_EMPTY_PATH); by path it fails.
    f.AllowIf(SCMP_SYS(newfstatat), SCMP_A3(SCMP_CMP_EQ, AT_EMPTY_PATH));
    f.FailIf(SCMP_SYS(newfstatat), EACCES, SCMP_A3(SCMP_CMP_NE, AT_EMPTY_PATH));

    // Memory, never executable.
    for (int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)})
        f.Allow(call);
    f.AllowIf(SCMP_SYS(mmap), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    f.AllowIf(SCMP_SYS(mprotect), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));

    // Waiting and waking within the process. pthread_join waits on the
    // thread's id word with a shared futex, which the kernel wakes.
    constexpr scmp_datum_t kCommand = ~static_cast<scmp_datum_t>(FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME);
    for (int op : {FUTEX_WAIT, FUTEX_WAKE, FUTEX_WAIT_BITSET, FUTEX_WAKE_BITSET, FUTEX_REQUEUE,
                   FUTEX_CMP_REQUEUE, FUTEX_WAKE_OP})
        f.AllowIf(SCMP_SYS(futex),
                  SCMP_A1(SCMP_CMP_MASKED_EQ, kCommand & 0xffffffffu, static_cast<scmp_datum_t>(op)));

    // Clocks, randomness, signals, the end.
    for (int call :
         {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
          SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(getrandom), SCMP_SYS(rt_sigreturn),
          SCMP_SYS(rt_sigprocmask), SCMP_SYS(restart_syscall), SCMP_SYS(getpid), SCMP_SYS(gettid),
          SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(exit), SCMP_SYS(exit_group)})
        f.Allow(call);
    // raise(): a fatal signal after the temporary file is gone, to itself only.
    f.AllowIf(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid())));

    // The commit, as AtomicOutput makes it: in the output folder only.
    const auto dir = static_cast<scmp_datum_t>(room.outputDir);
    f.AllowIf(SCMP_SYS(renameat2), SCMP_A0(SCMP_CMP_EQ, dir), SCMP_A2(SCMP_CMP_EQ, dir),
              SCMP_A4(SCMP_CMP_EQ, static_cast<scmp_datum_t>(room.overwrite ? 0 : RENAME_NOREPLACE)));
    // glibc makes a renameat2 without flags a plain renameat.
    if (room.overwrite)
        f.AllowIf(SCMP_SYS(renameat), SCMP_A0(SCMP_CMP_EQ, dir), SCMP_A2(SCMP_CMP_EQ, dir));
    else
        f.AllowIf(SCMP_SYS(linkat), SCMP_A0(SCMP_CMP_EQ, dir), SCMP_A2(SCMP_CMP_EQ, dir),
                  SCMP_A4(SCMP_CMP_EQ, 0));
    f.AllowIf(SCMP_SYS(unlinkat), SCMP_A0(SCMP_CMP_EQ, dir), SCMP_A2(SCMP_CMP_EQ, 0));

    // A late library call that wants a path or a terminal fails cleanly.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(creat), SCMP_SYS(stat), SCMP_SYS(lstat),
                     SCMP_SYS(statx), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2),
                     SCMP_SYS(readlink), SCMP_SYS(readlinkat)})
        f.Fail(call, EACCES);
    f.Fail(SCMP_SYS(openat2), ENOSYS);
    f.Fail(SCMP_SYS(ioctl), ENOTTY);

    if (room.threads) {
        // New threads, never a new process: clone3's flags lie in memory the
        // filter cannot read, so it is refused and glibc falls back to clone.
        f.AllowIf(SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
        f.Fail(SCMP_SYS(clone3), ENOSYS);
        f.Allow(SCMP_SYS(set_robust_list));
        // glibc sets its cancellation signal's handler with the first thread.
        f.Allow(SCMP_SYS(rt_sigaction));
        f.Allow(SCMP_SYS(rseq));
    }
}

// Landlock's calls, which glibc does not wrap.
int CreateRuleset(const void *attr, std::size_t size, std::uint32_t flags)
{
    return static_cast<int>(::syscall(SYS_landlock_create_ruleset, attr, size, flags));
}

// Every access right of each ABI version, counted from 1.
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

// No path may be opened, made or removed, but the temporary output's
// rename in the output folder. Quietly nothing on a kernel without Landlock.
void RestrictPaths(const SandboxRoom &room)
{
    const int abi = CreateRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return;
    struct {
        std::uint64_t fs;
        std::uint64_t net;
    } attr{HandledFsRights(abi), abi >= 4 ? 3ull : 0ull}; // TCP bind and connect
    const int ruleset = CreateRuleset(&attr, abi >= 4 ? sizeof attr : sizeof attr.fs, 0);
    if (ruleset < 0)
        throw Failure(std::string("cannot start the sandbox: ") + std::strerror(errno));
    landlock_path_beneath_attr rename{};
    rename.allowed_access = LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG;
    rename.parent_fd = room.outputDir;
    const bool ok = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rename, 0) == 0
                    && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    const int err = errno;
    ::close(ruleset);
    if (!ok)
        throw Failure(std::string("cannot start the sandbox: ") + std::strerror(err));
}

} // namespace

void LimitMemory()
{
#ifndef __SANITIZE_ADDRESS__ // its shadow memory is far larger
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
    RestrictPaths(room);
    if (!landlockOnly) {
        Filter filter;
        AddRules(filter, room);
        filter.Load();
    }
#ifdef MIRVEX_SANDBOX_TRIALS
    RunTrial(room.outputDir);
#endif
}

} // namespace mirvex
