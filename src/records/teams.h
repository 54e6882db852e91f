// Teams as records number and name them: the built-in roster's numbers, those given to
// players in other programs and to the perfect player, and the name outputs give each.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mill {

// The built-in roster's team numbers, which are also the keys of the team prompts.
constexpr int FirstTeam = 1;
constexpr int LastTeam = 7;
constexpr int KeyboardTeam = 7;
// Players in other programs are teams 8, 9, ... in the order of their --player options.
constexpr int FirstPlayerTeam = 8;
constexpr int MaxPlayers = 16;
constexpr int LastRecordedTeam = FirstPlayerTeam + MaxPlayers - 1;
// Whether the team is one of those players: one that plays as it will, not as a seed says.
constexpr bool playerInAnotherProgram(int team) {
  return team >= FirstPlayerTeam && team <= LastRecordedTeam;
}
// The perfect player's team number, clear of the built-in teams and of those that players in
// other programs are given.
constexpr int PerfectTeam = 24;
constexpr const char* PerfectName = "perfect";

// The names of the teams by number; set once, before any game is written, read only after.
// The perfect player is named whether it is given or not.
void nameTeams(std::vector<std::pair<int, std::string>> names);
// The name outputs give a team, "" for a team there is none of.
std::string_view teamName(int team);

}  // namespace mill
