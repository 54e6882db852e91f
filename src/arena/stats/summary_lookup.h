// Finding a team's name and figures in a summary, for the code that builds it and the code
// that renders it; not for other callers.
#pragma once

#include <string>

#include "arena/stats/summary.h"

namespace mill::arena {

// The roster's name of `team`, or an empty one for a team the summary has no name for.
const std::string& nameOf(const Summary& summary, int team);

// The figures of `team` in `summary.teamStats`, or null where it has none.
const TeamStats* findTeamStats(const Summary& summary, int team);

// The share of its games `team` lost by its own fouls (0 where it has no figures).
double foulRate(const Summary& summary, int team);

}  // namespace mill::arena
