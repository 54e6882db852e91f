// mill-arena --bench: games per second of the default round robin on one thread, on every
// core as threads and as separate processes of one thread each, without and with records
// and PGN written to files; and the memory the program took.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "arena/plan/schedule.h"

namespace mill::arena {

// The default round robin (every computer player; a team against itself while there is
// only one) with this many matches per pairing.
RunPlan benchPlan(std::uint64_t matchesPerPairing, std::uint64_t seed = 1);

// Plays the plan on `threads` threads; games per second. With a folder, the records and
// PGN are written to files in it.
double gamesPerSecond(const RunPlan& plan, int threads, const std::string& folder = {});

void runBench(int threads, std::FILE* out);

}  // namespace mill::arena
