// The board of the reduced Mill: 24 points on three rings, the 32 joined pairs, the 16 mill
// lines, the position arrays and the procedure through which the host asks a player for a
// move.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mill {

// Points are 1..24: point = 8 * ring + position, ring 0 outer, 1 middle, 2 inner, positions
// 1..8 from the top-left corner down the left side, along the bottom, up the right side and
// back along the top. 0 means no point.
using Point = std::uint8_t;
constexpr int PointCount = 24;
constexpr int FirstPoint = 1;
constexpr int LastPoint = 24;

// Contents of a point: on the host's board 1 and 2 are the sides, in a player's view 1 is
// the player's own stone and 2 the opponent's.
constexpr std::uint8_t Empty = 0;
constexpr std::uint8_t Own = 1;
constexpr std::uint8_t Opponent = 2;

// 24 bytes indexed by point 1..24.
struct PointArray {
  std::array<std::uint8_t, PointCount> cells{};

  constexpr std::uint8_t& operator[](int point) {
    assert(point >= FirstPoint && point <= LastPoint);
    return cells[static_cast<std::size_t>(point - 1)];
  }
  constexpr std::uint8_t operator[](int point) const {
    assert(point >= FirstPoint && point <= LastPoint);
    return cells[static_cast<std::size_t>(point - 1)];
  }
  friend bool operator==(const PointArray&, const PointArray&) = default;
};

// The host's position: 0 empty, 1 a stone of side 1 (who moves first), 2 a stone of side 2.
using Board = PointArray;
// The position as handed to a player: 0 empty, 1 own stone, 2 opponent's stone.
using BoardView = PointArray;

// Moves 1 to 18 place a stone, moves 19 and later slide one.
constexpr std::int16_t LastPlacingMove = 18;
constexpr std::int16_t FirstMovingMove = 19;
constexpr std::int16_t MoveLimit = 80;

// Every roster player: it answers the move `moveNo` for the position `view` by leaving its
// answer in `from` and `to`. Both bytes are shared by both sides and keep whatever the last
// call left in them; a byte the player does not write keeps its entry value.
using PlayerProc = void (*)(BoardView view, std::int16_t moveNo, std::uint8_t& from,
                            std::uint8_t& to);

constexpr bool placingPhase(std::int16_t moveNo) {
  return moveNo <= LastPlacingMove;
}

// The usual names of the points: files a to g from the left, ranks 1 to 7 from the bottom;
// each ring in its own order (top-left corner, down the left side, along the bottom, up the
// right, back along the top).
// clang-format off
inline constexpr std::array<std::string_view, PointCount> PointNames{
    "a7", "a4", "a1", "d1", "g1", "g4", "g7", "d7",
    "b6", "b4", "b2", "d2", "f2", "f4", "f6", "d6",
    "c5", "c4", "c3", "d3", "e3", "e4", "e5", "d5",
};
// clang-format on

// The name of a point 1..24 ("a7", "d6", ...), or nullopt for a byte off the board.
constexpr std::optional<std::string_view> pointName(int point) {
  if (point < FirstPoint || point > LastPoint) {
    return std::nullopt;
  }
  return PointNames[static_cast<std::size_t>(point - FirstPoint)];
}

// The point of a name, or nullopt for anything else.
constexpr std::optional<Point> pointFromName(std::string_view name) {
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (PointNames[static_cast<std::size_t>(point - FirstPoint)] == name) {
      return static_cast<Point>(point);
    }
  }
  return std::nullopt;
}

// Where the centres of the points are on the 320 x 200 screen the board is drawn on (index
// = point, 0 unused): three square rings around (160, 100), 30 across and 25 down apart.
// The board display draws there, and the keyboard player's cursor goes there.
namespace point_centres {
// clang-format off
constexpr std::array<int, 25> PointXs{
    0,
    70,  70,  70,  160, 250, 250, 250, 160,
    100, 100, 100, 160, 220, 220, 220, 160,
    130, 130, 130, 160, 190, 190, 190, 160,
};
constexpr std::array<int, 25> PointYs{
    0,
    25,  100, 175, 175, 175, 100, 25,  25,
    50,  100, 150, 150, 150, 100, 50,  50,
    75,  100, 125, 125, 125, 100, 75,  75,
};
// clang-format on
}  // namespace point_centres

// Screen position of the centre of a point 1..24.
constexpr int pointX(int point) {
  return point_centres::PointXs.at(static_cast<std::size_t>(point));
}
constexpr int pointY(int point) {
  return point_centres::PointYs.at(static_cast<std::size_t>(point));
}

// The side (1 or 2) that answers a move: side 1 the odd ones.
constexpr int sideOfMove(int moveNo) {
  return moveNo % 2 == 1 ? 1 : 2;
}

namespace board_joins {

// Whether the drawn board joins two points of 1..24.
constexpr bool joinedOnTheBoard(int a, int b) {
  // 8/9 and 16/17 are consecutive numbers on different rings.
  if ((a - b == 1 && (a == 9 || a == 17)) || (b - a == 1 && (b == 9 || b == 17))) {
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
  return ((a == 1 || a == 9 || a == 17) && b - a == 7) ||
         ((b == 1 || b == 9 || b == 17) && a - b == 7);
}

// Bit b of row a: whether points a and b are joined. Row 0 and bit 0 stay clear.
constexpr std::array<std::uint32_t, PointCount + 1> Rows = [] {
  std::array<std::uint32_t, PointCount + 1> rows{};
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      if (joinedOnTheBoard(a, b)) {
        rows[static_cast<std::size_t>(a)] |= 1U << b;
      }
    }
  }
  return rows;
}();

}  // namespace board_joins

// Whether one drawn segment joins the two points; false for anything outside 1..24.
constexpr bool adjacent(int a, int b) {
  return a >= FirstPoint && a <= LastPoint && b >= FirstPoint && b <= LastPoint &&
         ((board_joins::Rows[static_cast<std::size_t>(a)] >> b) & 1U) != 0;
}

using MillLine = std::array<Point, 3>;
// clang-format off
constexpr std::array<MillLine, 16> MillLines{{
    {1, 2, 3},    {3, 4, 5},    {5, 6, 7},    {7, 8, 1},
    {9, 10, 11},  {11, 12, 13}, {13, 14, 15}, {15, 16, 9},
    {17, 18, 19}, {19, 20, 21}, {21, 22, 23}, {23, 24, 17},
    {2, 10, 18},  {8, 16, 24},  {6, 14, 22},  {4, 12, 20},
}};
// clang-format on

// Whether any point from `first` to `last` holds `stone` (Empty for an empty point).
constexpr bool anyPointHolds(const PointArray& points, std::uint8_t stone, int first = FirstPoint,
                             int last = LastPoint) {
  for (int point = first; point <= last; ++point) {
    if (points[point] == stone) {
      return true;
    }
  }
  return false;
}

namespace mill_masks {

// Bit `point - 1` of each point of a mill line, in the lines' order.
constexpr std::array<std::uint32_t, MillLines.size()> Lines = [] {
  std::array<std::uint32_t, MillLines.size()> masks{};
  for (std::size_t k = 0; k < MillLines.size(); ++k) {
    for (const Point point : MillLines[k]) {
      masks[k] |= 1U << (point - 1);
    }
  }
  return masks;
}();

// The two mill lines through each point, as masks of their points: point p's at 2p and
// 2p + 1.
constexpr std::array<std::uint32_t, 2 * (PointCount + 1)> LinesThrough = [] {
  std::array<std::uint32_t, 2 * (PointCount + 1)> through{};
  for (std::size_t k = 0; k < MillLines.size(); ++k) {
    for (const Point point : MillLines[k]) {
      through[2 * point + (through[2 * point] == 0 ? 0 : 1)] = Lines[k];
    }
  }
  return through;
}();
static_assert(
    [] {
      for (int point = FirstPoint; point <= LastPoint; ++point) {
        int through = 0;
        for (const std::uint32_t line : Lines) {
          through += (line >> (point - 1)) & 1U;
        }
        if (through != 2 || LinesThrough[2 * point] == LinesThrough[2 * point + 1]) {
          return false;
        }
      }
      return true;
    }(),
    "every point is on two mill lines, and only two");

// Bit k of the result: whether byte k of `word` is `stone`. Exact for every byte: a byte
// is zero after the exclusive or just when it held `stone`, and adding 0x7f to its low seven
// bits carries into its top bit just when any of them is set.
constexpr std::uint32_t bytesHolding(std::uint64_t word, std::uint8_t stone) {
  constexpr std::uint64_t Low = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t Each = 0x0101010101010101ULL;
  const std::uint64_t x = word ^ (stone * Each);
  const std::uint64_t zero = ~(((x & Low) + Low) | x) & ~Low;
  // The eight top bits gathered into the top byte, byte k's as bit k.
  return static_cast<std::uint32_t>(((zero >> 7) * 0x0102040810204080ULL) >> 56);
}

// Bit `point - 1` of every point holding `stone`.
constexpr std::uint32_t pointsHolding(const PointArray& points, std::uint8_t stone) {
  std::uint32_t held = 0;
  for (std::size_t word = 0; word < 3; ++word) {
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      bytes |= static_cast<std::uint64_t>(points.cells[8 * word + k]) << (8 * k);
    }
    held |= bytesHolding(bytes, stone) << (8 * word);
  }
  return held;
}

}  // namespace mill_masks

// The first mill line whose three points all hold `stone`, or nullptr.
constexpr const MillLine* findMill(const PointArray& points, std::uint8_t stone) {
  const std::uint32_t held = mill_masks::pointsHolding(points, stone);
  for (std::size_t k = 0; k < MillLines.size(); ++k) {
    if ((held & mill_masks::Lines[k]) == mill_masks::Lines[k]) {
      return &MillLines[k];
    }
  }
  return nullptr;
}

// The view of side 2: 1 and 2 exchanged at every point.
constexpr BoardView exchangeSides(const Board& board) {
  BoardView view;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    const std::uint8_t stone = board[point];
    view[point] = stone == 0 ? Empty : static_cast<std::uint8_t>(3 - stone);
  }
  return view;
}

}  // namespace mill
