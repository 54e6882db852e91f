// Roster entry 5: a rule-based player with a fixed priority list of board patterns. Each
// pattern is found by scanning the mill lines, or pairs of them, in a fixed order; the first
// one that gives an acceptable answer decides the move. In the moving phase a pattern names
// a target point and the player looks for an own stone that can slide there.
#pragma once

#include <array>
#include <cstdint>

#include "rules/board.h"

namespace mill {

// The lines as this player scans them, in this order, which decides ties. Row 0 is no line
// at all, for a row argument that must exclude no point; rows 1 to 16 are the mill lines.
// Ring lines run corner, midpoint, corner; cross lines outer, middle, inner ring.
// clang-format off
constexpr std::array<MillLine, 17> Team5Lines{{
    {0, 0, 0},
    {1, 2, 3},    {3, 4, 5},    {5, 6, 7},    {7, 8, 1},
    {9, 10, 11},  {11, 12, 13}, {13, 14, 15}, {15, 16, 9},
    {17, 18, 19}, {19, 20, 21}, {21, 22, 23}, {23, 24, 17},
    {2, 10, 18},  {8, 16, 24},  {6, 14, 22},  {4, 12, 20},
}};
// clang-format on

// Rows of Team5Lines: the left, top, right and bottom cross lines.
constexpr int LeftCrossLine = 13;
constexpr int TopCrossLine = 14;
constexpr int RightCrossLine = 15;
constexpr int BottomCrossLine = 16;

// A cross line and a ring line whose midpoint lies on it, both as rows of Team5Lines.
struct Team5Pair {
  std::uint8_t guard;
  std::uint8_t ring;
  friend bool operator==(const Team5Pair&, const Team5Pair&) = default;
};

// Rows 1 to 12. Rows 1 to 6 have the top and bottom cross lines as guards and serve the left
// and right cross lines; rows 7 to 12 have the left and right ones as guards and serve the
// top and bottom ones.
// clang-format off
constexpr std::array<Team5Pair, 12> Team5Pairs{{
    {14, 4},  {14, 8}, {14, 12},
    {16, 10}, {16, 6}, {16, 2},
    {13, 1},  {13, 5}, {13, 9},
    {15, 11}, {15, 7}, {15, 3},
}};
// clang-format on

void Team5Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

namespace team5 {

// The player's own check of an answer to move `moveNo` in `view`. It does not look at whose
// stone stands on `from`; in the placing phase an empty `from` is valid whatever `to` is,
// and an occupied one is judged as a slide.
bool moveIsInvalid(const BoardView& view, std::int16_t moveNo, int from, int to);

}  // namespace team5

}  // namespace mill
