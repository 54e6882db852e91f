#include "rules/board.h"

namespace mill {

bool placingPhase(std::int16_t moveNo) {
  return moveNo <= LastPlacingMove;
}

bool adjacent(int a, int b) {
  if (a < FirstPoint || a > LastPoint || b < FirstPoint || b > LastPoint) {
    return false;
  }
  // 8/9 and 16/17 are consecutive numbers on different rings.
  if (a - b == 1 && (a == 9 || a == 17)) {
    return false;
  }
  if (b - a == 1 && (b == 9 || b == 17)) {
    return false;
  }
  if (a - b == 1 || b - a == 1) {
    return true;
  }
  // Midpoints (even positions) are joined to the same position on the next ring.
  if ((a - b == 8 || b - a == 8) && a % 2 == 0) {
    return true;
  }
  // Each ring closes from position 8 back to position 1.
  if ((a == 1 || a == 9 || a == 17) && b - a == 7) {
    return true;
  }
  if ((b == 1 || b == 9 || b == 17) && a - b == 7) {
    return true;
  }
  return false;
}

bool anyPointHolds(const PointArray& points, std::uint8_t stone, int first, int last) {
  for (int point = first; point <= last; ++point) {
    if (points[point] == stone) {
      return true;
    }
  }
  return false;
}

const MillLine* findMill(const PointArray& points, std::uint8_t stone) {
  for (const MillLine& line : MillLines) {
    if (points[line[0]] == stone && points[line[1]] == stone && points[line[2]] == stone) {
      return &line;
    }
  }
  return nullptr;
}

BoardView exchangeSides(const Board& board) {
  BoardView view;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    const std::uint8_t stone = board[point];
    view[point] = stone == 0 ? Empty : static_cast<std::uint8_t>(3 - stone);
  }
  return view;
}

}  // namespace mill
