// A game clock for each side: so much time for the game, or for each so many moves, and so
// much added after every move. Players in other programs lose a game on time when their
// clock runs out; the host tells every player with a clock what is left on both.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mill {

struct TimeControl {
  // On each side's clock at the start, and again every `movesPerPeriod` moves of that side
  // (0: once for the whole game).
  std::chrono::milliseconds base{0};
  std::chrono::milliseconds increment{0};
  int movesPerPeriod = 0;
  friend bool operator==(const TimeControl&, const TimeControl&) = default;
};

// Seconds with up to three decimals ("0.05", "10"), from 0.001 to `highSeconds`, as a
// number of milliseconds; nullopt for anything else.
std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text, int highSeconds);

// "TIME+INC", "TIME" or "MOVES/TIME+INC" in seconds (10+0.1, 40/60+0.5, 5); nullopt, with
// `error` set, for anything else.
std::optional<TimeControl> parseTimeControl(std::string_view text, std::string& error);

// As parseTimeControl reads it: "10+0.1", "40/60+0.5".
std::string timeControlText(const TimeControl& control);

}  // namespace mill
