// The exit statuses of mill-arena, whichever of its commands runs: a run, a merge, a
// coordinator or a worker of the queue.
#pragma once

namespace mill::arena {

constexpr int ExitDone = 0;
constexpr int ExitWriteFailed = 1;
constexpr int ExitBadInput = 2;
// A player of this program never answered: a fault of the program.
constexpr int ExitPlayerHung = 3;
// As a shell reports a program ended by Ctrl-C.
constexpr int ExitInterrupted = 130;

}  // namespace mill::arena
