#include "rules/referee.h"

#include "rules/board_display.h"

namespace mill {

namespace {

thread_local GameState state;

bool inRange(int point) {
  return point >= FirstPoint && point <= LastPoint;
}

Verdict foul(int side, Verdict kind) {
  state.outcome.stopped = true;
  state.outcome.winner = static_cast<std::uint8_t>(3 - side);
  return kind;
}

Verdict apply(int side, std::uint8_t from, std::uint8_t to) {
  Board& board = state.board;
  const auto stone = static_cast<std::uint8_t>(side);
  if (placingPhase(state.moveNo)) {
    if (board[from] != Empty) {
      return foul(side, Verdict::PlacedOnStone);
    }
    board[from] = stone;
    paintPoint(from, side);
    return Verdict::Accepted;
  }
  if (board[from] != stone) {
    return foul(side, Verdict::NotOwnStone);
  }
  if (board[to] != Empty) {
    return foul(side, Verdict::TargetOccupied);
  }
  if (!adjacent(from, to)) {
    return foul(side, Verdict::NotAdjacent);
  }
  board[from] = Empty;
  paintPoint(from, 0);
  board[to] = stone;
  paintPoint(to, side);
  return Verdict::Accepted;
}

}  // namespace

GameState& game() {
  return state;
}

Verdict judgeMove(int side, std::uint8_t from, std::uint8_t to) {
  if (!inRange(from)) {
    return foul(side, Verdict::FromOutOfRange);
  }
  if (!placingPhase(state.moveNo) && !inRange(to)) {
    return foul(side, Verdict::ToOutOfRange);
  }
  const Verdict verdict = apply(side, from, to);
  // After a foul the board is unchanged and the mover had no mill before, so this finds
  // nothing; it is made whatever the verdict.
  if (findMill(state.board, static_cast<std::uint8_t>(side)) != nullptr) {
    state.outcome.millFormed = true;
    state.outcome.winner = static_cast<std::uint8_t>(side);
  }
  return verdict;
}

}  // namespace mill
