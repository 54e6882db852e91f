// The match host: the program's main line, the match of two games with the sides
// exchanged, and the game loop that alternates the two players and the referee.
#pragma once

#include <cstdint>

#include "rules/board.h"
#include "rules/referee.h"

namespace mill {

// The whole program after the front end is installed: the module initialisations in their
// order, then the main loop. Returns when the operator ends the program.
void runProgram();

// The module initialisations, run once at program start.
void initialiseModules();
// Banner, team prompts, match, prompt for another match.
void mainLoop();

// Plays two games between the teams set by chooseTeams, the second with the sides
// exchanged, and writes the match result line.
void playMatch();
// Plays one game; its result is left in game().outcome, `winner` as a team number or 0.
void playGame();

// Sets the team playing each side of the next game (1..7, with a player in the roster).
void chooseTeams(int firstTeam, int secondTeam);
// The same with the procedures named directly, for players outside the roster (tests).
void chooseSides(int firstTeam, PlayerProc firstPlayer, int secondTeam, PlayerProc secondPlayer);
int teamOfSide(int side);

// Someone who wants to see every answer as the referee saw it (the arena's records).
class GameObserver {
 public:
  GameObserver() = default;
  GameObserver(const GameObserver&) = delete;
  GameObserver& operator=(const GameObserver&) = delete;
  virtual ~GameObserver() = default;
  virtual void gameStarted() {}
  virtual void moveJudged(int /*side*/, std::uint8_t /*from*/, std::uint8_t /*to*/,
                          Verdict /*verdict*/) {}
  // After the result is known: game().outcome.winner holds the team number or 0.
  virtual void gameEnded() {}
};

// The observer of the calling thread's games, or nullptr for none.
void observeGames(GameObserver* observer);

}  // namespace mill
