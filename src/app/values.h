// The values of positions for the panel, from the solver's tables.
#pragma once

#include <memory>
#include <string>

#include "solver/solution.h"
#include "watch/game_notes.h"

namespace mill {

// Looks positions up in `solution`: a position the game can reach at its move number, up to
// the solution's move limit; nothing for any other.
ValueLookup solutionValues(std::shared_ptr<const solver::Solution> solution);

// The real game's tables from the folder where mill-solve keeps them: an empty lookup when
// they have not been made, and also when they cannot be read, with the reason in `problem`.
ValueLookup tableValues(std::string& problem);

}  // namespace mill
