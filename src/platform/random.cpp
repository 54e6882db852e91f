#include "platform/random.h"

#include <cassert>

#include "platform/clock.h"

namespace mill {

namespace {

// xoshiro-style generators want a well-mixed state; splitmix64 gives one from any seed and
// is itself a good enough generator for a board game: one 64-bit word, cheap to reseed.
thread_local std::uint64_t state = 0x9E3779B97F4A7C15ULL;

std::uint64_t next64() {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

int randomBelow(int n) {
  assert(n >= 1);
  // Lemire's multiply-and-reject: the low word of the product tells whether this draw
  // falls in the uneven remainder that would favour small results.
  const auto range = static_cast<std::uint32_t>(n);
  std::uint64_t product = (next64() >> 32) * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint32_t threshold = (0U - range) % range;
    while (low < threshold) {
      product = (next64() >> 32) * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(product >> 32);
}

void seedFromClock() {
  seedRandom(hundredthsSinceMidnight(timeOfDay()));
}

void seedRandom(std::uint64_t seed) {
  state = seed;
}

std::uint64_t randomState() {
  return state;
}

}  // namespace mill
