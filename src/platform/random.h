// The one pseudo-random generator of the program. Every draw by any player changes what
// the others draw afterwards. Each thread has its own state, so that a thread that runs a
// whole program (the arena's workers) is reproducible on its own.
#pragma once

#include <cstdint>

namespace mill {

// A uniform integer from 0 to n - 1, without modulo bias; n must be at least 1.
int randomBelow(int n);

// Reseeds the generator from the time of day.
void seedFromClock();

// Reseeds the generator with a fixed value (tests and the arena).
void seedRandom(std::uint64_t seed);

// The generator's state, left as it is: seedRandom with it repeats the draws from here on.
// Players in other programs get it as their seed at the start of each game.
std::uint64_t randomState();

}  // namespace mill
