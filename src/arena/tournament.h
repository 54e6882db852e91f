// The mill-arena program after its command line has been split into words: checks the
// options and files, plays the run (or continues one), writes the records and prints the
// summary.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mill::arena {

// Exit statuses.
constexpr int ExitDone = 0;
constexpr int ExitWriteFailed = 1;
constexpr int ExitBadInput = 2;
// A player of this program never answered: a fault of the program.
constexpr int ExitPlayerHung = 3;
// As a shell reports a program ended by Ctrl-C.
constexpr int ExitInterrupted = 130;

// Runs the program with these arguments (without the program name); the summary goes to
// `out`, messages and the progress line to `err`. Returns the exit status.
int runArena(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace mill::arena
