#pragma once
// Test builds only (MIRVEX_SANDBOX_TRIALS): in the parsing part, in the
// sandbox, once the work is about to start, the program attempts what the
// environment variable MIRVEX_TRIAL names, so that a test can see the
// sandbox refuse it or end the process. MIRVEX_TRIAL_TARGET names a file
// outside (to stat, create beside, unlink, rename or link), MIRVEX_TRIAL_VICTIM
// another process (to signal). The shipped programs do not carry this.

namespace mirvex {

// MIRVEX_TRIAL=landlock: the seccomp filter stays off, to try Landlock alone.
bool TrialWantsLandlockOnly();

// Attempts the trial, if any. One that returns writes "mirvex: trial NAME:
// refused (reason)" or "...: done" and the run goes on.
void RunTrial();

} // namespace mirvex
