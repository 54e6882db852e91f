// Ctrl-C and termination requests during a run: counted by a signal handler, looked at by
// the thread that collects the results.
#pragma once

namespace mill::arena {

// What Ctrl-C does, safe in a signal handler: the first request plays no new matches, the
// second also drops the matches still being played.
void requestInterrupt();
// Requests since the last clearInterrupts.
int interruptRequests();
// Before anything a request may stop: reading an earlier run back, then the run.
void clearInterrupts();
// Routes Ctrl-C and termination requests to requestInterrupt.
void installInterruptHandlers();
// Gives them back the action they had before, for what ends when they end it (the benchmark,
// making the tables).
void restoreInterruptDefaults();

}  // namespace mill::arena
