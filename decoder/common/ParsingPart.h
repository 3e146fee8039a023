#pragma once
// Each decoder program is two processes. The trusted part opens the input,
// the temporary output and the output folder, parses nothing, and starts the
// parsing part, which holds only the descriptors it is given and enters the
// sandbox before it reads a byte of input. When that part ends, the trusted
// part commits the output (success), removes it (failure, or a signal, which
// it then dies of too), or hands the input over to the converter.
#include "Sandbox.h"
#include "common/UniqueFd.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace mirvex {

struct ParserReport {
    enum class Kind {
        Commit, // the output is complete; `text` is the note to print after the commit
        Rewind, // the converter takes the input, read again from its start
        HandOver, // the converter takes the input after `text`, what a pipe delivered so far
        Failed, // the parsing part said why and ended with status 1
    };
    Kind kind = Kind::Failed;
    std::string text;
    // The trusted part's side of HandOver: a descriptor holding `text`, at its start.
    UniqueFd headFd;
};

// Runs `parse` in the parsing part, in `room`, with standard error, the
// descriptors `keep` and the channel back; returns in the trusted part with
// what it reported. In the trusted part, `writing` runs when the parsing part
// calls BeginsWriting, `finished` once it has reported a complete output,
// while it ends. A Failure that `parse` throws is its one message line
// and Kind::Failed. When a signal ends the parsing part, this process ends
// likewise (EndAsParserDid). Call with one thread, after
// InstallStopHandlers.
ParserReport RunParsingPart(std::initializer_list<int> keep, const SandboxRoom &room,
                            const std::function<ParserReport()> &parse, const std::function<void()> &writing,
                            const std::function<void()> &finished);

// In the parsing part: the output begins now (the trusted part names the
// temporary file).
void BeginsWriting();

// Waits until `fd` has something to read or its end, reading nothing: a
// pipe that never delivers leaves no temporary file, not even after SIGKILL.
void AwaitInput(int fd);

} // namespace mirvex
