// The teams of a run: which computer players there are, whether a choice of teams makes a run,
// and how a list of them is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mill::arena {

// Every team whose computer player is in this program, in team order.
std::vector<int> computerTeams();
// "1,2,6".
std::string teamListText(const std::vector<int>& teams);

// Checks the teams of a run (whoever chose them: the command line or a records file).
std::optional<std::string> checkTeams(const std::vector<int>& teams, int gauntlet, bool self);

}  // namespace mill::arena
