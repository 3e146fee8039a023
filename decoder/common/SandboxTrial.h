#pragma once
// Test builds only (MIRVEX_SANDBOX_TRIALS): right after entering the
// sandbox, the program attempts what the environment variable MIRVEX_TRIAL
// names, so that a test can see the sandbox refuse it or end the process.
// The shipped programs do not carry this.

namespace mirvex {

// MIRVEX_TRIAL=landlock: the seccomp filter stays off, to try Landlock alone.
bool TrialWantsLandlockOnly();

// Attempts the trial, if any: open, stat, ioctl, create (a new file in the
// output folder), socket, exec, fork, thread (start and join one). One
// that returns writes "mirvex: trial NAME: refused (reason)" or "...: done"
// and the run goes on.
void RunTrial(int outputDir);

} // namespace mirvex
