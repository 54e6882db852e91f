// Roster entry 1: a one-move scorer. It scores every answer from what stands on the lines
// through it, without looking further ahead, and plays a best-scoring one; ties are broken
// at random. It keeps nothing between calls.
#pragma once

#include <array>

#include "rules/board.h"

namespace mill {

// For each point (row 1..24), the two other points of its vertical mill line, then the two
// other points of its horizontal one.
using Team1PartnerRow = std::array<Point, 4>;
// clang-format off
constexpr std::array<Team1PartnerRow, PointCount> Team1LinePartners{{
    // vertical  horizontal     point
    {{ 2,  3,     8,  7}},  //  1
    {{ 1,  3,    10, 18}},  //  2
    {{ 1,  2,     4,  5}},  //  3
    {{12, 20,     3,  5}},  //  4
    {{ 6,  7,     3,  4}},  //  5
    {{ 7,  5,    22, 14}},  //  6
    {{ 6,  5,     1,  8}},  //  7
    {{16, 24,     1,  7}},  //  8
    {{10, 11,    16, 15}},  //  9
    {{ 9, 11,     2, 18}},  // 10
    {{ 9, 10,    12, 13}},  // 11
    {{ 4, 20,    11, 13}},  // 12
    {{14, 15,    11, 12}},  // 13
    {{13, 15,    22,  6}},  // 14
    {{14, 13,     9, 16}},  // 15
    {{ 8, 24,     9, 15}},  // 16
    {{18, 19,    24, 23}},  // 17
    {{17, 19,     2, 10}},  // 18
    {{17, 18,    20, 21}},  // 19
    {{12,  4,    19, 21}},  // 20
    {{22, 23,    19, 20}},  // 21
    {{21, 23,    14,  6}},  // 22
    {{21, 22,    17, 24}},  // 23
    {{ 8, 16,    17, 23}},  // 24
}};
// clang-format on

// For each point (row 1..24), its neighbour up, right, down and left on the drawn board; 0
// where no segment leaves the point that way.
using Team1NeighbourRow = std::array<Point, 4>;
// clang-format off
constexpr std::array<Team1NeighbourRow, PointCount> Team1Neighbours{{
    // up right down left     point
    {{ 0,  8,  2,  0}},  //  1
    {{ 1, 10,  3,  0}},  //  2
    {{ 2,  4,  0,  0}},  //  3
    {{12,  5,  0,  3}},  //  4
    {{ 6,  0,  0,  4}},  //  5
    {{ 7,  0,  5, 14}},  //  6
    {{ 0,  0,  6,  8}},  //  7
    {{ 0,  7, 16,  1}},  //  8
    {{ 0, 16, 10,  0}},  //  9
    {{ 9, 18, 11,  2}},  // 10
    {{10, 12,  0,  0}},  // 11
    {{20, 13,  4, 11}},  // 12
    {{14,  0,  0, 12}},  // 13
    {{15,  6, 13, 22}},  // 14
    {{ 0,  0, 14, 16}},  // 15
    {{ 8, 15, 24,  9}},  // 16
    {{ 0, 24, 18,  0}},  // 17
    {{17,  0, 19, 10}},  // 18
    {{18, 20,  0,  0}},  // 19
    {{ 0, 21, 12, 19}},  // 20
    {{22,  0,  0, 20}},  // 21
    {{23, 14, 21,  0}},  // 22
    {{ 0,  0, 22, 24}},  // 23
    {{16, 23,  0, 17}},  // 24
}};
// clang-format on

// The scores behind an answer, indexed by point - 1: every point's in the placing phase
// (after move 1), and every (target point, direction of the stone that slides there) entry's
// in the moving phase. Occupied points and entries that are no slide score 0.
using Team1PointScores = std::array<std::int16_t, PointCount>;
using Team1MoveScores = std::array<std::array<std::int16_t, 4>, PointCount>;
Team1PointScores team1PointScores(const BoardView& view, std::int16_t moveNo);
Team1MoveScores team1MoveScores(const BoardView& view);

void Team1Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

}  // namespace mill
