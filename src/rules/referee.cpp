/*
 * Judges one answer in two stages: range checks first, because the board may only be indexed with
 * 1 to 24, then the rules of the phase in apply. Stones change only after the checks have passed,
 * so a foul leaves the board as it was. Advancing the move number is left to the caller.
 */
#include "rules/referee.h"

#include "rules/board_display.h"

namespace mill {

namespace {

bool inRange(int point) {
  return point >= FirstPoint && point <= LastPoint;
}

Verdict foul(GameResult& result, int side, Verdict kind) {
  result.ending = Ending::Foul;
  // Sides are 1 and 2, so 3 - side is the other one.
  result.winningSide = 3 - side;
  result.foul = kind;
  return kind;
}

Verdict apply(GameState& game, int side, std::uint8_t from, std::uint8_t to) {
  Board& board = game.board;
  const auto stone = static_cast<std::uint8_t>(side);
  if (placingPhase(game.moveNo)) {
    if (board[from] != Empty) {
      return foul(game.result, side, Verdict::PlacedOnStone);
    }
    board[from] = stone;
    paintPoint(from, side);
    return Verdict::Accepted;
  }
  if (board[from] != stone) {
    return foul(game.result, side, Verdict::NotOwnStone);
  }
  if (board[to] != Empty) {
    return foul(game.result, side, Verdict::TargetOccupied);
  }
  if (!adjacent(from, to)) {
    return foul(game.result, side, Verdict::NotAdjacent);
  }
  board[from] = Empty;
  paintPoint(from, 0);
  board[to] = stone;
  paintPoint(to, side);
  return Verdict::Accepted;
}

}  // namespace

Verdict judgeMove(GameState& game, int side, std::uint8_t from, std::uint8_t to) {
  if (!inRange(from)) {
    return foul(game.result, side, Verdict::FromOutOfRange);
  }
  // A placing move ignores `to`, which may still hold a byte from an earlier call, so its range
  // matters only from move 19.
  if (!placingPhase(game.moveNo) && !inRange(to)) {
    return foul(game.result, side, Verdict::ToOutOfRange);
  }
  const Verdict verdict = apply(game, side, from, to);
  // After a foul the board is unchanged and the mover had no mill before, so this finds
  // nothing; it is made whatever the verdict.
  if (findMill(game.board, static_cast<std::uint8_t>(side)) != nullptr) {
    game.result.ending = Ending::Mill;
    game.result.winningSide = side;
  }
  return verdict;
}

}  // namespace mill
