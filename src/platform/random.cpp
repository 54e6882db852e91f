#include "platform/random.h"

#include "platform/clock.h"

namespace mill {

void seedFromClock() {
  seedRandom(hundredthsSinceMidnight(timeOfDay()));
}

void seedRandom(std::uint64_t seed) {
  random_generator::state = seed;
}

}  // namespace mill
