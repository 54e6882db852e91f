/*
 * Keeps the teams that can play, each with a number, a name and either a built-in procedure or a
 * factory for player objects. Both forms of add fill an entry and pass it to insert, which checks
 * it and puts it in order of team number, the order in which the modules are later initialised.
 * builtInRoster makes the fixed set of teams, and addPerfectPlayer adds one more to a roster of
 * the caller's.
 */
#include "host/roster.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "players/keyboard_player.h"
#include "players/perfect.h"
#include "players/random_player.h"
#include "players/team1.h"
#include "players/team2.h"
#include "players/team3.h"
#include "players/team4.h"
#include "players/team5.h"

namespace mill {

void Roster::add(int team, std::string name, PlayerProc procedure, void (*initialise)(),
                 void (*restart)()) {
  RosterEntry entry;
  entry.team = team;
  entry.name = std::move(name);
  entry.procedure = procedure;
  entry.initialise = initialise;
  entry.restart = restart;
  insert(std::move(entry));
}

void Roster::add(int team, std::string name, PlayerFactory factory) {
  RosterEntry entry;
  entry.team = team;
  entry.name = std::move(name);
  entry.factory = std::move(factory);
  insert(std::move(entry));
}

// All checks come before entries_ is touched, so a refused entry leaves the roster as it was.
void Roster::insert(RosterEntry entry) {
  if (entry.team < FirstTeam) {
    throw std::invalid_argument("a team number is at least 1");
  }
  if (entry.procedure == nullptr && !entry.factory) {
    throw std::invalid_argument("team " + std::to_string(entry.team) + " has no player");
  }
  if (find(entry.team) != nullptr) {
    throw std::invalid_argument("team " + std::to_string(entry.team) + " is in the roster");
  }
  if (entry.name.empty() || find(entry.name) != nullptr) {
    throw std::invalid_argument("the name '" + entry.name + "' is empty or taken");
  }
  // The place is before the first higher number: with 1, 2 and 5 present, 3 goes in front of 5,
  // and 6 goes to the end.
  const auto after = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const RosterEntry& e) { return e.team > entry.team; });
  entries_.insert(after, std::move(entry));
}

const RosterEntry* Roster::find(int team) const {
  for (const RosterEntry& entry : entries_) {
    if (entry.team == team) {
      return &entry;
    }
  }
  return nullptr;
}

const RosterEntry* Roster::find(std::string_view name) const {
  for (const RosterEntry& entry : entries_) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

void Roster::initialiseModules() const {
  for (const RosterEntry& entry : entries_) {
    if (entry.initialise != nullptr) {
      entry.initialise();
    }
  }
}

const Roster& builtInRoster() {
  // Built on the first call and only once, even if several threads make that call together.
  static const Roster roster = [] {
    Roster built;
    // Team 2's module silences the speaker and routes console text through the character
    // output; the random player's seeds the shared generator. Team order runs them so.
    built.add(1, "team1", Team1Player);
    // Teams 2 and 3 keep their books between games and reset them from the move number.
    built.add(2, "team2", Team2Player, Team2PlayerInit, Team2PlayerRestart);
    built.add(3, "team3", Team3Player, nullptr, Team3PlayerRestart);
    built.add(4, "team4", Team4Player);
    built.add(5, "team5", Team5Player);
    built.add(6, "random", RandomPlayer, RandomPlayerInit);
    built.add(KeyboardTeam, "keyboard", KeyboardPlayer);
    return built;
  }();
  return roster;
}

void addPerfectPlayer(Roster& roster, std::shared_ptr<const solver::Solution> tables) {
  // The factory holds its own share of the tables, so they last as long as it does, and its
  // players are all made from the same tables.
  roster.add(PerfectTeam, PerfectName, [tables = std::move(tables)]() -> std::unique_ptr<Player> {
    return std::make_unique<PerfectPlayer>(tables);
  });
}

// Looks in the built-in roster alone, so a team added to another roster gives nullptr here.
PlayerProc rosterPlayer(int team) {
  const RosterEntry* entry = builtInRoster().find(team);
  return entry == nullptr ? nullptr : entry->procedure;
}

void nameTeamsOf(const Roster& roster) {
  std::vector<std::pair<int, std::string>> names;
  for (const RosterEntry& entry : roster.entries()) {
    // Names are copied, so the list does not depend on the roster staying alive.
    names.emplace_back(entry.team, entry.name);
  }
  nameTeams(std::move(names));
}

}  // namespace mill
