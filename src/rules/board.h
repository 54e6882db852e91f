// The board of the reduced Mill: 24 points on three rings, the 32 joined pairs, the 16 mill
// lines, the position arrays and the procedure through which the host asks a player for a
// move.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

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

  std::uint8_t& operator[](int point) {
    assert(point >= FirstPoint && point <= LastPoint);
    return cells[static_cast<std::size_t>(point - 1)];
  }
  std::uint8_t operator[](int point) const {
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

bool placingPhase(std::int16_t moveNo);

// Whether one drawn segment joins the two points; false for anything outside 1..24.
bool adjacent(int a, int b);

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
bool anyPointHolds(const PointArray& points, std::uint8_t stone, int first = FirstPoint,
                   int last = LastPoint);

// The first mill line whose three points all hold `stone`, or nullptr.
const MillLine* findMill(const PointArray& points, std::uint8_t stone);

// The view of side 2: 1 and 2 exchanged at every point.
BoardView exchangeSides(const Board& board);

}  // namespace mill
