/*
 * Compares each worker's beat count with the one from the previous look, and measures by the
 * caller's `now` how long it has stood still.
 */
#include "arena/run/watchdog.h"

namespace mill::arena {

Watchdog::Watchdog(std::vector<const Heartbeat*> hearts, Clock::duration limit)
    : hearts_(std::move(hearts)), limit_(limit), seen_(hearts_.size(), Seen{0, Clock::now()}) {}

std::vector<HungGame> Watchdog::look(Clock::time_point now) {
  std::vector<HungGame> hung;
  for (std::size_t i = 0; i < hearts_.size(); ++i) {
    const Heartbeat& heart = *hearts_[i];
    Seen& seen = seen_[i];
    const std::uint64_t beats = heart.beats.load(std::memory_order_acquire);
    // An idle worker restarts its time as well, so waiting between batches does not count towards
    // the limit.
    if (!heart.busy.load(std::memory_order_relaxed) || beats != seen.beats) {
      seen.beats = beats;
      seen.since = now;
    } else if (!seen.reported && now - seen.since > limit_) {
      // Never cleared, so a worker is reported at most once.
      seen.reported = true;
      hung.push_back({i, heart.match.load(std::memory_order_relaxed),
                      heart.game.load(std::memory_order_relaxed),
                      heart.judged.load(std::memory_order_relaxed)});
    }
  }
  return hung;
}

}  // namespace mill::arena
