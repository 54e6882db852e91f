/*
 * Converts between a time of day and hundredths since midnight, and reads the time from the front
 * end or from the system clock.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

#include "platform/frontend.h"

namespace mill {

TimeOfDay timeOfDay() {
  return frontEnd().timeOfDay();
}

std::uint32_t hundredthsSinceMidnight(const TimeOfDay& time) {
  constexpr std::uint32_t perSecond = 100;
  constexpr std::uint32_t perMinute = 60 * perSecond;
  constexpr std::uint32_t perHour = 60 * perMinute;
  // The last value of a day, 23:59:59.99, gives 8639999, well inside 32 bits.
  return static_cast<std::uint32_t>(time.hour) * perHour +
         static_cast<std::uint32_t>(time.minute) * perMinute +
         static_cast<std::uint32_t>(time.second) * perSecond +
         static_cast<std::uint32_t>(time.hundredths);
}

TimeOfDay timeOfDayAfter(std::uint64_t hundredths) {
  // Whole days drop out first: 8640150 leaves 150, which splits into 1 second and 50 hundredths.
  std::uint64_t rest = hundredths % HundredthsPerDay;
  TimeOfDay time;
  time.hundredths = static_cast<int>(rest % 100);
  rest /= 100;
  time.second = static_cast<int>(rest % 60);
  rest /= 60;
  time.minute = static_cast<int>(rest % 60);
  time.hour = static_cast<int>(rest / 60);
  return time;
}

TimeOfDay systemTimeOfDay() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The tm structure has no fraction of a second, so it is taken from the clock and cut, not
  // rounded: 987 ms gives 98.
  const auto sinceSecond = now - system_clock::from_time_t(seconds);
  const auto hundredths = duration_cast<milliseconds>(sinceSecond).count() / 10;
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(hundredths % 100)};
}

}  // namespace mill
