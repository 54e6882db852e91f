/*
 * Checks how a roster stores players and hands them out. The built-in roster is compared entry by
 * entry with a fixed list, then looked up by team number and by name. The other tests fill rosters
 * with stub players, given as a procedure or as a factory, to check the order of entries and of
 * initialisation and which additions throw. The stub initialisers share one list, which must be
 * cleared before the order is read from it.
 */
#include "host/roster.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "players/keyboard_player.h"
#include "players/random_player.h"
#include "players/team1.h"
#include "players/team2.h"
#include "players/team3.h"
#include "players/team4.h"
#include "players/team5.h"

namespace mill {
namespace {

TEST(BuiltInRoster, SevenPlayersUnderTheirKeysWithTheirInitialisations) {
  struct Case {
    int team;
    const char* name;
    PlayerProc procedure;
    void (*initialise)();
  };
  // Rows stand in team order, since row i is compared with entry i; nullptr means the entry must
  // have no initialisation.
  const Case cases[] = {
      {1, "team1", Team1Player, nullptr},       {2, "team2", Team2Player, Team2PlayerInit},
      {3, "team3", Team3Player, nullptr},       {4, "team4", Team4Player, nullptr},
      {5, "team5", Team5Player, nullptr},       {6, "random", RandomPlayer, RandomPlayerInit},
      {7, "keyboard", KeyboardPlayer, nullptr},
  };
  const Roster& roster = builtInRoster();
  ASSERT_EQ(roster.entries().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const RosterEntry& entry = roster.entries()[i];
    EXPECT_EQ(entry.team, c.team);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.procedure, c.procedure) << c.name;
    EXPECT_EQ(entry.initialise, c.initialise) << c.name;
    EXPECT_FALSE(entry.factory) << c.name;
    // Compares addresses: both lookups must give the stored entry itself, not an equal copy.
    EXPECT_EQ(roster.find(c.team), &entry);
    EXPECT_EQ(roster.find(c.name), &entry);
    EXPECT_EQ(rosterPlayer(c.team), c.procedure);
  }
  EXPECT_EQ(roster.find(0), nullptr);
  EXPECT_EQ(roster.find(8), nullptr);
  EXPECT_EQ(roster.find("perfect"), nullptr);
  EXPECT_EQ(rosterPlayer(8), nullptr);
}

// Initialisers are plain function pointers and cannot capture, so they record their calls here.
thread_local std::vector<int> initialised;
void initialiseThree() {
  initialised.push_back(3);
}
void initialiseNine() {
  initialised.push_back(9);
}
void initialiseFive() {
  initialised.push_back(5);
}
void anyAnswer(BoardView /*view*/, std::int16_t /*moveNo*/, std::uint8_t& from,
               std::uint8_t& /*to*/) {
  from = 1;
}

class Silent : public Player {
 public:
  Failure move(BoardView /*view*/, std::int16_t /*moveNo*/, std::uint8_t& /*from*/,
               std::uint8_t& /*to*/) override {
    return Failure::Crash;
  }
};

TEST(Roster, KeepsEntriesInTeamOrderAndInitialisesThemSo) {
  Roster roster;
  roster.add(9, "late", anyAnswer, initialiseNine);
  roster.add(3, "early", anyAnswer, initialiseThree);
  // Made by a factory and without an initialiser, so team 8 keeps its place in the order 3, 5, 8,
  // 9 but adds nothing to the calls 3, 5, 9.
  roster.add(8, "outside", [] { return std::make_unique<Silent>(); });
  roster.add(5, "middle", anyAnswer, initialiseFive);
  std::vector<int> teams;
  for (const RosterEntry& entry : roster.entries()) {
    teams.push_back(entry.team);
  }
  EXPECT_EQ(teams, (std::vector<int>{3, 5, 8, 9}));
  initialised.clear();
  roster.initialiseModules();
  EXPECT_EQ(initialised, (std::vector<int>{3, 5, 9}));
  ASSERT_NE(roster.find("outside"), nullptr);
  EXPECT_EQ(roster.find("outside")->procedure, nullptr);
  ASSERT_TRUE(roster.find(8)->factory);
}

TEST(Roster, RefusesATeamOrNameTakenOrMissing) {
  struct Case {
    const char* what;
    int team;
    std::string name;
    PlayerProc procedure;
  };
  // Against a roster holding only team 2, "two", each row breaks one rule and is otherwise
  // acceptable, so a throw has one cause.
  const Case cases[] = {
      {"team 0", 0, "zero", anyAnswer},      {"a team taken", 2, "other", anyAnswer},
      {"a name taken", 3, "two", anyAnswer}, {"an empty name", 3, "", anyAnswer},
      {"no procedure", 3, "three", nullptr},
  };
  for (const Case& c : cases) {
    Roster roster;
    roster.add(2, "two", anyAnswer);
    EXPECT_THROW(roster.add(c.team, c.name, c.procedure), std::invalid_argument) << c.what;
    // A refused addition must not leave an entry behind.
    EXPECT_EQ(roster.entries().size(), 1U) << c.what;
  }
  Roster roster;
  EXPECT_THROW(roster.add(4, "nobody", PlayerFactory{}), std::invalid_argument);
  EXPECT_TRUE(roster.entries().empty());
}

}  // namespace
}  // namespace mill
