// The referee: the only judge of an answer. It applies a legal answer to the game's board,
// repaints what changed, and records in the game's result whether the answer ended it.
#pragma once

#include <cstdint>

#include "rules/board.h"
#include "rules/player.h"

namespace mill {

// What the referee made of an answer: accepted, or the foul it was.
enum class Verdict : std::uint8_t {
  Accepted,
  FromOutOfRange,
  ToOutOfRange,
  PlacedOnStone,
  NotOwnStone,
  TargetOccupied,
  NotAdjacent,
};

// How a game ended, as the host knows it.
enum class Ending : std::uint8_t {
  // Not over yet.
  Playing,
  // The winner completed a mill.
  Mill,
  // The loser's answer was a foul (GameResult::foul).
  Foul,
  // Move 80 was played without a mill or a foul.
  MoveLimit,
  // The operator stopped it with Esc.
  Stopped,
  // The player of GameResult::stuckSide never returned from its move.
  PlayerStuck,
  // The player of the losing side gave no answer (GameResult::failure).
  Forfeit,
};

// A game's result. The referee sets a mill or a foul as it judges; the match host the other
// endings and the winning team.
struct GameResult {
  Ending ending = Ending::Playing;
  // 1 or 2, the side that won; 0 for none.
  int winningSide = 0;
  // The team that played the winning side; 0 for none.
  int winningTeam = 0;
  // For Ending::Foul, the foul.
  Verdict foul = Verdict::Accepted;
  // For Ending::Forfeit, why the loser gave no answer.
  Failure failure = Failure::None;
  // For Ending::PlayerStuck, the side whose player did not return.
  int stuckSide = 0;

  bool over() const { return ending != Ending::Playing; }
  friend bool operator==(const GameResult&, const GameResult&) = default;
};

// The state of one game. Whoever plays the game owns it (the match host) and hands it to
// the referee and the board display.
struct GameState {
  Board board;
  std::int16_t moveNo = 1;
  // The answer bytes, shared by both sides and never cleared between calls.
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  GameResult result;
};

// Judges the answer of `side` (1 or 2) to the move game.moveNo: applies it to game.board and
// repaints it when it is legal, and records a mill or a foul in game.result.
Verdict judgeMove(GameState& game, int side, std::uint8_t from, std::uint8_t to);

}  // namespace mill
