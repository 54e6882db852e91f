// The roster: every player the program can seat, under its team number and its name, with
// the module initialisation it needs at program start. The built-in players are plain
// procedures; players that are objects (in another program, a solver) are made by a
// factory, once for each program that seats them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/teams.h"
#include "rules/board.h"
#include "rules/player.h"
#include "solver/solution.h"

namespace mill {

// Makes one instance of a player that is an object. Called on the thread of the program
// that seats it, as often as that program needs instances of its own.
using PlayerFactory = std::function<std::unique_ptr<Player>()>;

struct RosterEntry {
  int team = 0;
  // How outputs name the team.
  std::string name;
  // A built-in player: its procedure, called directly for every move.
  PlayerProc procedure = nullptr;
  // Any other player.
  PlayerFactory factory;
  // Run once at program start, or nullptr.
  void (*initialise)() = nullptr;
  // Puts the module's variables back as program start leaves them, or nullptr for a player
  // that keeps nothing between games. For a game that starts from an opening: the player
  // then never sees the first moves, from which it resets its variables itself.
  void (*restart)() = nullptr;
};

class Roster {
 public:
  // Adds a built-in player, or a player that is an object. The team number must be at
  // least 1 and the team and the name new to this roster (else std::invalid_argument).
  void add(int team, std::string name, PlayerProc procedure, void (*initialise)() = nullptr,
           void (*restart)() = nullptr);
  void add(int team, std::string name, PlayerFactory factory);

  // The entry of a team or of a name, or nullptr.
  const RosterEntry* find(int team) const;
  const RosterEntry* find(std::string_view name) const;
  // Every entry, by team number.
  const std::vector<RosterEntry>& entries() const { return entries_; }

  // The module initialisations of every entry, in team order, once at program start (for
  // the built-in roster: Team 2's, then the random player's).
  void initialiseModules() const;

 private:
  void insert(RosterEntry entry);
  std::vector<RosterEntry> entries_;
};

// The seven built-in players under 1 to 7, named team1 ... team5, random and keyboard.
const Roster& builtInRoster();

// Adds the perfect player, playing from `tables`, under PerfectTeam.
void addPerfectPlayer(Roster& roster, std::shared_ptr<const solver::Solution> tables);

// Gives the records the name of every team of `roster` (see nameTeams).
void nameTeamsOf(const Roster& roster);

// The procedure of a team of the built-in roster, or nullptr for a team it does not have.
PlayerProc rosterPlayer(int team);

}  // namespace mill
