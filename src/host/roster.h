// The roster: team number = menu key digit = the player procedure of that team.
#pragma once

#include "rules/board.h"

namespace mill {

constexpr int FirstTeam = 1;
constexpr int LastTeam = 7;
constexpr int KeyboardTeam = 7;

// The player procedure of a team, or nullptr for a team whose player is not in the program.
PlayerProc rosterPlayer(int team);

}  // namespace mill
