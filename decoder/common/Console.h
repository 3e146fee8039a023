#pragma once
// Standard error is the decoder's only channel to its caller: progress lines
// that overwrite each other ("\r") and one-line messages ("\n").
#include <csignal>
#include <string_view>

namespace mirvex {

// Writes all of `text` to standard error, retrying after interruptions; a
// closed or broken pipe is ignored.
void WriteConsole(std::string_view text);

// Writes one message line. A progress line still open is ended first so the
// message stands on a line of its own.
void ReportLine(std::string_view text);

// True while the last thing written is a progress line ending in "\r".
// Read from signal handlers, hence the type.
extern volatile std::sig_atomic_t gProgressLineOpen;

} // namespace mirvex
