// Roster entry 4: a line rater. It rates each of the 16 mill lines by what stands on its
// three points and plays on the best-rated one, without looking ahead and without memory.
#pragma once

#include <array>
#include <cstdint>

#include "rules/board.h"

namespace mill {

namespace team4 {

// The ring lines in scan order, one for each first corner k = 1, 3, ..., 23:
// (k, midpoint k + 1, third corner).
// clang-format off
constexpr std::array<MillLine, 12> RingLines{{
    {1, 2, 3},    {3, 4, 5},    {5, 6, 7},    {7, 8, 1},
    {9, 10, 11},  {11, 12, 13}, {13, 14, 15}, {15, 16, 9},
    {17, 18, 19}, {19, 20, 21}, {21, 22, 23}, {23, 24, 17},
}};
// clang-format on

// The cross lines in scan order, one for each outer midpoint k = 2, 4, 6, 8: (k, k + 8, k + 16).
// clang-format off
constexpr std::array<MillLine, 4> CrossLines{{
    {2, 10, 18}, {4, 12, 20}, {6, 14, 22}, {8, 16, 24},
}};
// clang-format on

// How much a line is worth, from how many of its points hold own stones, opponent stones or
// nothing.
struct LineRating {
  std::uint8_t own;
  std::uint8_t opponent;
  std::uint8_t empty;
  std::uint8_t rating;
};
// clang-format off
constexpr std::array<LineRating, 6> LineRatings{{
    // own  opponent  empty  rating
    {2,     0,        1,     6},  // complete an own mill
    {0,     2,        1,     5},  // block the opponent's two
    {1,     0,        2,     4},  // extend an own single stone
    {0,     0,        3,     3},  // open an empty line
    {0,     1,        2,     2},  // join a line the opponent has started
    {1,     1,        1,     1},  // fill a mixed line
}};
// clang-format on

// The rating of a line without an empty point; such a line is never played on.
constexpr std::uint8_t FullLineRating = 100;

// The rating of a line whose points hold a, b and c (0 empty, 1 own, 2 opponent), in any
// order.
std::uint8_t rateLine(std::uint8_t a, std::uint8_t b, std::uint8_t c);

}  // namespace team4

void Team4Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

}  // namespace mill
