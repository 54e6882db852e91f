/*
 * Turns the text of a clock setting into whole milliseconds and back. Both parsers go through
 * millisecondsOf, which reads digits itself instead of using floating point, so 0.1 is exactly
 * 100; each caller then applies its own range. timeControlText writes the shortest form that
 * parseTimeControl reads back to the same values.
 */
#include "host/time_control.h"

#include <charconv>
#include <cstdint>

namespace mill {

namespace {

// A day: no game clock is longer.
constexpr int MaxClockSeconds = 24 * 60 * 60;
constexpr int MaxMovesPerPeriod = 80;

// Seconds with up to three decimals, 0 allowed, as milliseconds.
std::optional<long long> millisecondsOf(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  constexpr std::size_t MaxDecimals = 3;
  // Digits are needed before the point, and after it if there is one, so ".5" and "5." are
  // refused. Six whole digits at most keep the sum far from overflow.
  if (whole.empty() || whole.size() > 6 || fraction.size() > MaxDecimals ||
      (point != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }
  long long milliseconds = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    milliseconds = milliseconds * 10 + (c - '0');
  }
  milliseconds *= 1000;
  // The first decimal is worth 100 ms, the next 10, the last 1: "0.05" adds 0 * 100 and 5 * 10,
  // giving 50.
  long long scale = 100;
  for (const char c : fraction) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    milliseconds += (c - '0') * scale;
    scale /= 10;
  }
  return milliseconds;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text, int highSeconds) {
  const auto milliseconds = millisecondsOf(text);
  // Zero passes millisecondsOf and is refused here.
  if (!milliseconds || *milliseconds < 1 || *milliseconds > 1000LL * highSeconds) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(*milliseconds);
}

std::optional<TimeControl> parseTimeControl(std::string_view text, std::string& error) {
  const std::string shown(text);
  // Set before parsing so that every early return leaves it in place; only success clears it.
  error =
      "--tc wants TIME+INC or MOVES/TIME+INC in seconds (10+0.1: ten seconds a game and "
      "0.1 s more after each move; 40/60+0: a minute every 40 moves), not '" +
      shown + "'";
  TimeControl control;
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view moves = text.substr(0, slash);
    int count = 0;
    const auto [end, failed] = std::from_chars(moves.data(), moves.data() + moves.size(), count);
    // The end must be reached, or "40x/60" would count as 40.
    if (moves.empty() || failed != std::errc{} || end != moves.data() + moves.size() || count < 1 ||
        count > MaxMovesPerPeriod) {
      return std::nullopt;
    }
    control.movesPerPeriod = count;
    text.remove_prefix(slash + 1);
  }
  const std::size_t plus = text.find('+');
  const auto base = millisecondsOf(text.substr(0, plus));
  // Without a plus the increment is 0, but "10+" has an empty one and fails.
  const auto increment = plus == std::string_view::npos ? std::optional<long long>(0)
                                                        : millisecondsOf(text.substr(plus + 1));
  if (!base || !increment || *base < 1 || *base > 1000LL * MaxClockSeconds ||
      *increment > 1000LL * MaxClockSeconds) {
    return std::nullopt;
  }
  control.base = std::chrono::milliseconds(*base);
  control.increment = std::chrono::milliseconds(*increment);
  error.clear();
  return control;
}

std::string timeControlText(const TimeControl& control) {
  const auto seconds = [](std::chrono::milliseconds time) {
    std::string text = std::to_string(time.count() / 1000);
    if (const long long rest = time.count() % 1000; rest != 0) {
      // Adding 1000 keeps the leading zeros: 50 gives "1050", then "050", and "05" once trailing
      // zeros go.
      std::string decimals = std::to_string(1000 + rest).substr(1);
      while (decimals.back() == '0') {
        decimals.pop_back();
      }
      text += "." + decimals;
    }
    return text;
  };
  std::string text =
      control.movesPerPeriod > 0 ? std::to_string(control.movesPerPeriod) + "/" : std::string();
  return text + seconds(control.base) + "+" + seconds(control.increment);
}

}  // namespace mill
