// The referee: the only judge of an answer. It applies a legal answer to the host's board,
// repaints what changed, and records whether the game is over.
#pragma once

#include <cstdint>

#include "rules/board.h"

namespace mill {

struct GameOutcome {
  bool millFormed = false;
  // The game was ended by a foul, or by the operator.
  bool stopped = false;
  // 0 nobody, else the side that won; the match host turns it into a team number.
  std::uint8_t winner = 0;
};

// The host's state of the game being played.
struct GameState {
  Board board;
  std::int16_t moveNo = 1;
  // The answer bytes, shared by both sides and never cleared between calls.
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  GameOutcome outcome;
};

GameState& game();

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

// Judges the answer of `side` (1 or 2) to the current move game().moveNo.
Verdict judgeMove(int side, std::uint8_t from, std::uint8_t to);

}  // namespace mill
