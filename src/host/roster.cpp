#include "host/roster.h"

#include <array>

#include "players/keyboard_player.h"
#include "players/random_player.h"
#include "players/team1.h"
#include "players/team2.h"
#include "players/team3.h"
#include "players/team4.h"
#include "players/team5.h"

namespace mill {

namespace {

// Index = team number; entries still nullptr have no player yet and their keys are ignored.
constexpr std::array<PlayerProc, LastTeam + 1> Roster{
    nullptr,         // no team 0
    Team1Player,     // "1"
    Team2Player,     // "2"
    Team3Player,     // "3"
    Team4Player,     // "4"
    Team5Player,     // "5"
    RandomPlayer,    // "6"
    KeyboardPlayer,  // "7"
};

}  // namespace

PlayerProc rosterPlayer(int team) {
  if (team < FirstTeam || team > LastTeam) {
    return nullptr;
  }
  return Roster[static_cast<std::size_t>(team)];
}

}  // namespace mill
