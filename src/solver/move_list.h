// A game of a variant replayed from its moves, as the referee would judge them.
#pragma once

#include <string>
#include <vector>

#include "records/notation.h"
#include "rules/board.h"
#include "solver/solution.h"

namespace mill::solver {

struct Replay {
  Board board;
  int moveNo = 1;     // the move to be played next
  std::string ended;  // how the last move ended the game, if it did
};
// Plays the moves from the empty board as the referee judges them (a placement's second
// point is not looked at). Throws
// std::invalid_argument for a move that would be a foul, or one after the game has ended.
Replay replay(const std::vector<PlayedMove>& moves, const Variant& variant);

}  // namespace mill::solver
