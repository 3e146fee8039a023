#pragma once
// The MP3 grows under a temporary name beside its final path and takes that
// path only when complete, so a failed or stopped run never leaves a partial
// file there and never harms a file that stood there before.
#include "common/UniqueFd.h"

#include <string>

namespace mirvex {

class AtomicOutput {
public:
    AtomicOutput() = default;
    AtomicOutput(const AtomicOutput &) = delete;
    AtomicOutput &operator=(const AtomicOutput &) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~AtomicOutput();

    // Makes sure `target` may be written (free, or replaceable when
    // `overwrite`) and creates a new empty temporary file in its folder,
    // still without a name where the file system allows (O_TMPFILE).
    // Throws Failure when it cannot.
    void Create(const std::string &target, bool overwrite);

    // Gives the temporary file its name, once the work begins to write:
    // the name the starter gave (WAVELARK_DECODER_PART_ENV) when that is one
    // of ours and free, so that it can remove the file after a kill. Commit
    // names it first if need be. Throws Failure when it cannot.
    void Name();

    // Descriptor of the temporary file, open for reading and writing.
    int Fd() const { return fd_.get(); }

    // Makes the data durable, once: the trusted part does it while the
    // parsing part ends; Commit does it when it was not done.
    void Sync();

    // Makes the data durable and moves the temporary file onto the target;
    // from then on SIGTERM/SIGINT no longer undo the run. Throws Failure (and
    // removes the temporary file) when that is not possible.
    void Commit();

    // Removes the temporary file now.
    void Discard();

private:
    std::string target_;
    std::string targetName_;
    UniqueFd dirFd_;
    UniqueFd fd_;
    bool overwrite_ = false;
    std::string dir_; // the folder, while the file has no name yet
    int syncError_ = -1; // what Sync's fsync gave; -1 before it ran

    void CreateNamed(const std::string &dir);
};

// Makes SIGTERM, SIGINT and SIGHUP remove the temporary file of the run and
// end the process at once; makes SIGABRT, SIGSEGV, SIGBUS and SIGFPE remove
// it before the process dies of them; ignores SIGPIPE and SIGXFSZ so that
// those become write errors. Call once, before Create.
void InstallStopHandlers();

// The trusted part: the parsing part's pid while it runs (0 once it ended),
// which a stop signal ends with this process.
void SetParser(int pid);

// In the parsing part, first thing after fork: the stop and fatal signals
// act as the kernel has them (the trusted part cleans up), and the
// temporary file is no longer this process's to remove.
void BecomeParser();

// The trusted part, once the parsing part was ended by signal `sig`: removes
// the temporary file, says so and ends this process the same way (a stop
// signal as this process's own).
[[noreturn]] void EndAsParserDid(int sig);

// The process that started this one: the id its starter names in the
// environment (WAVELARK_DECODER_PARENT_ENV), else getppid() read now. Read it
// first thing in main: a starter that died before could otherwise not be told
// from the reaper that adopted us.
int ExpectedParent();

// Makes the end of `parent` (ExpectedParent()) stop the run as SIGTERM does:
// nobody would be left to learn its result. Holds across exec. Call after
// InstallStopHandlers.
void EndWithParent(int parent);

} // namespace mirvex
