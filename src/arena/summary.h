// The report of a run: crosstable, pairings, teams and ratings, as text for people and as
// JSON for programs.
#pragma once

#include <cstdint>
#include <string>

#include "arena/statistics.h"

namespace mill::arena {

struct RunFacts {
  std::uint64_t seed = 0;
  // Matches the run set out to play; fewer were played when it was interrupted.
  std::uint64_t plannedMatches = 0;
  bool interrupted = false;
};

std::string summaryText(const Statistics& statistics, const RunFacts& facts);
std::string summaryJson(const Statistics& statistics, const RunFacts& facts);

}  // namespace mill::arena
