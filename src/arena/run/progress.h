// The progress line of a run on standard error, when that is a terminal: games done, games
// per second and the time left, and a note of the caller's behind them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace mill::arena {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(bool shown, std::uint64_t totalGames, std::function<std::string()> note = {});

  // Redrawn at most a few times a second, unless forced.
  void update(std::uint64_t gamesDone, Clock::time_point now, bool force = false);
  void clear();

 private:
  bool shown_;
  std::uint64_t totalGames_;
  std::function<std::string()> note_;
  int shownWidth_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_;
};

}  // namespace mill::arena
