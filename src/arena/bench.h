// mill-arena --bench: games per second of the default round robin on one thread and on
// many, and the memory the program took.
#pragma once

#include <cstdint>
#include <cstdio>

#include "arena/schedule.h"

namespace mill::arena {

// The default round robin (every computer player; a team against itself while there is
// only one) with this many matches per pairing.
RunPlan benchPlan(std::uint64_t matchesPerPairing);

// Plays the plan on `threads` threads without writing anything; games per second.
double gamesPerSecond(const RunPlan& plan, int threads);

void runBench(int threads, std::FILE* out);

}  // namespace mill::arena
