// The time of day, as the front end tells it (real time or a virtual clock).
#pragma once

#include <cassert>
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

constexpr std::uint32_t HundredthsPerDay = 24U * 60 * 60 * 100;

// The time of a front end without real time: it stands still but for a fixed step at each
// key read, so that a program's run is the same every time.
class VirtualClock {
 public:
  // From `time` on, `stepHundredths` (at least 0) at each key read.
  void set(const TimeOfDay& time, int stepHundredths) {
    assert(stepHundredths >= 0);
    start_ = hundredthsSinceMidnight(time) % HundredthsPerDay;
    step_ = static_cast<std::uint64_t>(stepHundredths);
    reads_ = 0;
  }
  // One key read. Only counted, inline: a headless host reads a key after every move.
  void step() { ++reads_; }
  TimeOfDay now() const { return timeOfDayAfter(start_ + reads_ % HundredthsPerDay * step_); }

 private:
  std::uint64_t start_ = 0;
  std::uint64_t step_ = 1;
  std::uint64_t reads_ = 0;
};

}  // namespace mill
