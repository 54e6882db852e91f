// A player that is more than a procedure: one that keeps a process, a connection or tables
// and can fail to answer at all. Built-in players are plain PlayerProc procedures; the host
// calls either kind through the same contract.
#pragma once

#include <cstdint>

#include "rules/board.h"

namespace mill {

// Why a player gave no answer at all (a player in another program: too slow, gone, or not
// speaking its protocol). It loses the game, and it is not a foul.
enum class Failure : std::uint8_t { None, Time, Crash, Protocol };

// The game's clocks as the host asks a side for a move, for players that plan their time.
struct MoveClocks {
  // Milliseconds left on the clock of the side asked and of its opponent, and what each
  // move adds; all 0 in a game without a clock.
  long long ownMs = 0;
  long long opponentMs = 0;
  long long incrementMs = 0;
  // Moves of this side until the clocks are filled again; 0 when they are not.
  int movesToGo = 0;
  bool timed() const { return ownMs > 0 || opponentMs > 0; }
};

class Player {
 public:
  Player() = default;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  virtual ~Player() = default;

  // Before move 1 of every game it plays, with the side (1 or 2) it plays in it and the
  // moves of the game's opening, which it is not asked (0 for none).
  virtual void newGame(int /*side*/, int /*openingMoves*/) {}
  // Before each move it is asked for in a game with a clock.
  virtual void clocksBeforeMove(const MoveClocks& /*clocks*/) {}
  // When that game is over, with the side that won it (0 for none).
  virtual void gameEnded(int /*winningSide*/) {}
  // Answers as a PlayerProc does, through `from` and `to`; or, without an answer, says why
  // (the host then ends the game as a loss of this side and judges nothing).
  virtual Failure move(BoardView view, std::int16_t moveNo, std::uint8_t& from,
                       std::uint8_t& to) = 0;
};

}  // namespace mill
