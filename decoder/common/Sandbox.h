#pragma once
// The decoder programs parse untrusted data with large libraries. The part
// of each program that parses (ParsingPart) enters a sandbox before it reads
// a byte of input, in which it can only compute on the descriptors it holds:
// a seccomp filter (opening and stat by path fail; fcntl takes only the
// commands named in it; anything else not listed, signals to other
// processes, renames, sockets, exec and new processes included, kills the
// process with SIGSYS) and, where the kernel has it, a Landlock domain that
// grants nothing on the file system and, with its scopes, no signal and no
// abstract UNIX socket outside the domain.
#include <cstdint>

namespace mirvex {

struct SandboxRoom {
    // The program may start threads of its own after entering: clone is then
    // allowed for new threads, never for a new process, and RefuseThreads
    // can take that back.
    bool threads = false;
};

// Enters the sandbox; call once, while the process has one thread. Throws
// Failure when the kernel refuses the filter.
void EnterSandbox(const SandboxRoom &room);

// Once the content is known and needs no threads: a second filter, stacked
// on the first, that ends the process at any clone. Call with one thread,
// inside a sandbox entered with `threads`.
void RefuseThreads();

// Test builds of the programs attempt what MIRVEX_TRIAL names here, in the
// sandbox, once the work is about to start; nothing in the shipped ones.
void SandboxTrialPoint();

// Bounds the memory the whole process may hold (RLIMIT_DATA), so that many
// blocks that each pass their own bound cannot add up to the machine's
// memory. Call first thing in main; it holds across exec. Not in sanitizer
// builds: their allocators reserve far more address space.
void LimitMemory();

// What LimitMemory allows: a 10-hour file's index and buffers fit well
// below it.
inline constexpr std::uint64_t kMemoryLimit = 512ull * 1024 * 1024;

} // namespace mirvex
