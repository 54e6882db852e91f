// The limits of a queue's run's players in other programs, which the run line does not hold
// and its workers apply as a run on one machine does: the time for a move without a clock,
// the start-up time, and the margin on a clock. The run's hash on the queue keeps them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "arena/cli/options.h"

namespace mill::arena::queue {

struct PlayerLimits {
  std::chrono::milliseconds move{};
  std::chrono::seconds startup{};
  std::chrono::milliseconds margin{};
  friend bool operator==(const PlayerLimits&, const PlayerLimits&) = default;
};

PlayerLimits limitsOf(const Options& options);
// The limits as the run's hash keeps them, and read back: nullopt for text that is not
// limits a run could have.
std::string limitsText(const PlayerLimits& limits);
std::optional<PlayerLimits> readLimits(std::string_view text);

}  // namespace mill::arena::queue
