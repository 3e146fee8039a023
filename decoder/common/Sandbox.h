#pragma once
// The decoder programs parse untrusted data with large libraries. Once a
// program has opened everything it needs, it enters a sandbox in which it
// can only compute on the descriptors it already holds: a seccomp filter
// (opening, stat by path and ioctl fail; anything else not listed, sockets,
// exec and new processes included, kills the process with SIGSYS) and, where
// the kernel has it, a Landlock domain that grants no path access beyond the
// final rename in the output folder.
#include <cstdint>

namespace mirvex {

struct SandboxRoom {
    // The output folder's descriptor: renameat2, linkat and unlinkat are
    // allowed relative to it and to nothing else.
    int outputDir = -1;
    // The run replaces an existing output (-y): the rename may replace.
    bool overwrite = false;
    // The program starts threads of its own after entering: clone is then
    // allowed for new threads, never for a new process.
    bool threads = false;
};

// Enters the sandbox; call once, while the process has one thread. Throws
// Failure when the kernel refuses the filter.
void EnterSandbox(const SandboxRoom &room);

// Bounds the memory the whole process may hold (RLIMIT_DATA), so that many
// blocks that each pass their own bound cannot add up to the machine's
// memory. Call first thing in main; it holds across exec.
void LimitMemory();

// What LimitMemory allows: a 10-hour file's index and buffers fit well
// below it.
inline constexpr std::uint64_t kMemoryLimit = 512ull * 1024 * 1024;

} // namespace mirvex
