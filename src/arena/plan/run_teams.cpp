/*
 * Lists the teams a computer can play from the roster, writes a list of teams as text, and decides
 * whether a choice of teams gives at least one match, answering with the message to show when it
 * does not.
 */
#include "arena/plan/run_teams.h"

#include <algorithm>

#include "host/roster.h"

namespace mill::arena {

std::vector<int> computerTeams() {
  std::vector<int> teams;
  for (int team = FirstTeam; team <= LastTeam; ++team) {
    if (team != KeyboardTeam && rosterPlayer(team) != nullptr) {
      teams.push_back(team);
    }
  }
  return teams;
}

std::string teamListText(const std::vector<int>& teams) {
  std::string text;
  for (const int team : teams) {
    if (!text.empty()) {
      text += ',';
    }
    text += std::to_string(team);
  }
  return text;
}

std::optional<std::string> checkTeams(const std::vector<int>& teams, int gauntlet, bool self) {
  if (teams.empty()) {
    return "no teams take part";
  }
  // Each team is compared with those after it. A repeated team would be paired with itself in the
  // round robin even without --self.
  for (auto team = teams.begin(); team != teams.end(); ++team) {
    if (std::find(team + 1, teams.end(), *team) != teams.end()) {
      return "team " + std::to_string(*team) + " appears twice among the teams";
    }
  }
  if (gauntlet != 0) {
    // The gauntlet team may itself be listed: teams {3} with gauntlet 3 leave no others, so only
    // --self gives a match.
    const auto others =
        std::count_if(teams.begin(), teams.end(), [&](int team) { return team != gauntlet; });
    if (others == 0 && !self) {
      return "--gauntlet " + std::to_string(gauntlet) +
             " needs another team to meet (or --self to meet itself)";
    }
    return std::nullopt;
  }
  if (teams.size() < 2 && !self) {
    return "a round robin needs two teams (or --self for a team against itself); teams: " +
           (teams.empty() ? std::string("none") : std::to_string(teams.front()));
  }
  return std::nullopt;
}

}  // namespace mill::arena
