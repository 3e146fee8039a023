#pragma once

// For the benches: how many decoders this process has started are running
// now (children of any of its threads whose program is the decoder), and how
// many CPUs this process may use.
int RunningDecoders();
int UsableCpus();
