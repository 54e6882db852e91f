// Games of a smaller variant played to its own rules, for tests of what judges or plays from
// the solver's tables: the host's referee knows only the full game.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "records/game_record.h"
#include "rules/board.h"
#include "solver/solution.h"

namespace mill::test {

// Answers move `moveNo` for `view` (1 own, 2 the opponent's) through the shared bytes.
using SmallPlayer =
    std::function<void(const BoardView& view, int moveNo, std::uint8_t& from, std::uint8_t& to)>;

struct SmallGame {
  std::vector<Answer> answers;
  // The side that won (1 or 2), or 0 at the move limit.
  int winner = 0;
  bool fouled = false;
};

// Plays sides 1 and 2 from the empty board until a mill, a foul or the variant's last move.
SmallGame playSmallGame(const solver::Variant& variant, const SmallPlayer& first,
                        const SmallPlayer& second);

// A player that answers with a legal move drawn from `random`, or with the worst move there
// is one time in `worstOneIn` (0: never); with no legal move it leaves the bytes as they are.
SmallPlayer legalPlayer(const solver::Solution& tables, std::mt19937& random, int worstOneIn = 0);

}  // namespace mill::test
