/*
 * Turns the view into one mask of stones per side, gets the rated moves from the tables, draws
 * among the leading equals and copies the choice into the answer bytes.
 */
#include "players/perfect.h"

#include <vector>

#include "platform/random.h"
#include "solver/geometry.h"

namespace mill {

std::optional<solver::MoveValue> perfectMove(const solver::Solution& tables, const BoardView& view,
                                             int moveNo) {
  solver::Mask own = 0;
  solver::Mask opp = 0;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (view[point] == Own) {
      own |= solver::pointBit(point);
    } else if (view[point] == Opponent) {
      opp |= solver::pointBit(point);
    }
  }
  const std::vector<solver::MoveValue> moves = tables.moves(own, opp, moveNo);
  if (moves.empty()) {
    return std::nullopt;
  }
  // Best first: the equal ones lead.
  int equal = 1;
  while (equal < static_cast<int>(moves.size()) &&
         moves[static_cast<std::size_t>(equal)].value == moves.front().value) {
    ++equal;
  }
  // If the first two of three moves tie, `equal` is 2 and index 0 or 1 is drawn; a single best
  // move leaves the generator untouched.
  return moves[static_cast<std::size_t>(equal == 1 ? 0 : randomBelow(equal))];
}

Failure PerfectPlayer::move(BoardView view, std::int16_t moveNo, std::uint8_t& from,
                            std::uint8_t& to) {
  if (const auto best = perfectMove(*tables_, view, moveNo)) {
    from = best->from;
    // Zero means there is no destination, as in a placement.
    if (best->to != 0) {
      to = best->to;
    }
  }
  return Failure::None;
}

}  // namespace mill
