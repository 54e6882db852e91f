// The time of day, as the front end tells it (real time or a virtual clock).
#pragma once

#include <cstdint>

namespace mill {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;

  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

TimeOfDay timeOfDay();

// Hundredths of a second since midnight, the one number a seed is made of.
std::uint32_t hundredthsSinceMidnight(const TimeOfDay& time);

// The time of day that many hundredths after midnight (taken modulo a day).
TimeOfDay timeOfDayAfter(std::uint64_t hundredths);

// The real time of day from the system clock, for front ends that live in real time.
TimeOfDay systemTimeOfDay();

}  // namespace mill
