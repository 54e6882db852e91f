/*
 * Takes a run's player limits from its options, writes them as one line of text and reads that
 * line back, refusing values a run could not have.
 */
#include "arena/queue/player_limits.h"

#include <charconv>
#include <cstdint>

namespace mill::arena::queue {

namespace {

// The longest of each limit the run's options allow: a day.
constexpr std::uint64_t MaxLimitSeconds = 24 * 60 * 60;

}  // namespace

PlayerLimits limitsOf(const Options& options) {
  return {options.moveTime, std::chrono::seconds(options.startupSeconds), options.timeMargin};
}

std::string limitsText(const PlayerLimits& limits) {
  return std::to_string(limits.move.count()) + " " + std::to_string(limits.startup.count()) + " " +
         std::to_string(limits.margin.count());
}

// Wants three whole numbers with one space between them and nothing after: "1000 60 50" gives a
// 1000 ms move, 60 s of start-up and a 50 ms margin.
std::optional<PlayerLimits> readLimits(std::string_view text) {
  std::uint64_t values[3] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (at == end || *at != ' ') {
        return std::nullopt;
      }
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, values[k]);
    if (error != std::errc() || next == at) {
      return std::nullopt;
    }
    at = next;
  }
  const auto [moveMs, startupSeconds, marginMs] = values;
  // Only the margin may be 0. The ranges are checked on the unsigned numbers, before they become
  // durations.
  if (at != end || moveMs < 1 || moveMs > MaxLimitSeconds * 1000 || startupSeconds < 1 ||
      startupSeconds > MaxLimitSeconds || marginMs > MaxLimitSeconds * 1000) {
    return std::nullopt;
  }
  return PlayerLimits{std::chrono::milliseconds(moveMs), std::chrono::seconds(startupSeconds),
                      std::chrono::milliseconds(marginMs)};
}

}  // namespace mill::arena::queue
