// The mill-arena program after its command line has been split into words: checks the
// options and files, plays the run (or continues one), writes the records and prints the
// summary.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "arena/exit_status.h"

namespace mill::arena {

// Runs the program with these arguments (without the program name); the summary goes to
// `out`, messages and the progress line to `err`. Returns the exit status.
int runArena(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace mill::arena
