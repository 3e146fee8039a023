#pragma once
// Inputs this program does not take itself (anything but MP3 or AAC in FLV)
// go to mirvex-transcode, a second program beside this one that links
// FFmpeg's libraries; this one loads none of them, which keeps every start
// short. It runs in this process (exec), so
// the caller still sees one program with one pid, one pipe and one exit.

namespace mirvex {

// Replaces this process with the converter, passing `argv` on. It reads the
// input from `inputFd` (at its start), after the bytes of `headFd` when that
// is not -1. Both stay their owners' (closed only if the exec fails) and pass
// on across it on purpose. Returns only by throwing Failure.
[[noreturn]] void HandOver(int argc, char **argv, int inputFd, int headFd);

} // namespace mirvex
