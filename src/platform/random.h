// The one pseudo-random generator of the program. Every draw by any player changes what
// the others draw afterwards. Each thread has its own state, so that a thread that runs a
// whole program (the arena's workers) is reproducible on its own.
#pragma once

#include <cassert>
#include <cstdint>

namespace mill {

// A uniform integer from 0 to n - 1, without modulo bias; n must be at least 1.
inline int randomBelow(int n);

// Reseeds the generator from the time of day.
void seedFromClock();

// Reseeds the generator with a fixed value (tests and the arena).
void seedRandom(std::uint64_t seed);

// The generator itself, inline: the players draw several times a move.
namespace random_generator {

// splitmix64: one 64-bit word, well mixed from any seed, cheap to reseed, and good enough
// for a board game.
inline constinit thread_local std::uint64_t state = 0x9E3779B97F4A7C15ULL;

inline std::uint64_t next64() {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace random_generator

inline int randomBelow(int n) {
  assert(n >= 1);
  // Lemire's multiply-and-reject: the low word of the product tells whether this draw
  // falls in the uneven remainder that would favour small results.
  const auto range = static_cast<std::uint32_t>(n);
  std::uint64_t product = (random_generator::next64() >> 32) * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint32_t threshold = (0U - range) % range;
    while (low < threshold) {
      product = (random_generator::next64() >> 32) * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(product >> 32);
}

// The generator's state, left as it is: seedRandom with it repeats the draws from here on.
// Players in other programs get it as their seed at the start of each game.
inline std::uint64_t randomState() {
  return random_generator::state;
}

}  // namespace mill
