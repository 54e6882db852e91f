/*
 * Keeps the named teams in one list, which lookups search in order.
 */
#include "records/teams.h"

namespace mill {

namespace {

std::vector<std::pair<int, std::string>> teamNames;

}  // namespace

void nameTeams(std::vector<std::pair<int, std::string>> names) {
  teamNames = std::move(names);
}

std::string_view teamName(int team) {
  for (const auto& [named, name] : teamNames) {
    if (named == team) {
      // The view holds only until nameTeams replaces the list.
      return name;
    }
  }
  return team == PerfectTeam ? PerfectName : std::string_view{};
}

}  // namespace mill
