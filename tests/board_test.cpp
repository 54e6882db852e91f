/*
 * Checks the board's geometry and its search for mills against tables and rules written out
 * independently here. Adjacency is compared with the drawn segments, and the order of MillLines
 * with arithmetic on the ring numbering. That order matters to the later tests, because findMill
 * has to return the earliest full line. Handed-out positions are then checked with the same
 * findMill.
 */
#include "rules/board.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "support/positions.h"

namespace mill {
namespace {

// The 32 joined pairs as the drawn board shows them.
const std::set<std::pair<int, int>> DrawnSegments{
    {1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},   {1, 8},
    {9, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16}, {9, 16},
    {17, 18}, {18, 19}, {19, 20}, {20, 21}, {21, 22}, {22, 23}, {23, 24}, {17, 24},
    {2, 10},  {10, 18}, {4, 12},  {12, 20}, {6, 14},  {14, 22}, {8, 16},  {16, 24},
};

TEST(Adjacency, IsExactlyTheDrawnSegmentsFromBothEnds) {
  int pairs = 0;
  // The loops run one past the board at each end, so 0 and 25 must be joined to nothing.
  for (int a = 0; a <= 25; ++a) {
    for (int b = 0; b <= 25; ++b) {
      // The set holds each segment once, smaller number first, so (8, 1) is looked up as {1, 8}.
      const bool drawn = DrawnSegments.count({std::min(a, b), std::max(a, b)}) == 1;
      EXPECT_EQ(adjacent(a, b), drawn) << a << " and " << b;
      pairs += adjacent(a, b) ? 1 : 0;
    }
  }
  EXPECT_EQ(pairs, 64);
}

TEST(Adjacency, NearMissesAndRingClosures) {
  struct Case {
    int a, b;
    bool adjacent;
  };
  // Consecutive numbers can lie on different rings (8 and 9), and a ring closes from its last
  // point to its first (1 and 8). 2 and 18 share a cross line but are two steps apart.
  const Case cases[] = {
      {8, 9, false},  {9, 8, false},  {16, 17, false}, {17, 16, false}, {1, 8, true},
      {9, 16, true},  {17, 24, true}, {2, 10, true},   {10, 18, true},  {2, 18, false},
      {1, 9, false},  {3, 11, false}, {5, 5, false},   {0, 1, false},   {24, 25, false},
      {7, 15, false}, {24, 16, true}, {20, 12, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adjacent(c.a, c.b), c.adjacent) << c.a << " and " << c.b;
  }
}

TEST(MillLines, AreTheRingSidesAndCrossLinesInOrder) {
  // Each ring side is corner, midpoint, corner; the cross lines join the midpoints.
  for (int ring = 0; ring < 3; ++ring) {
    for (int side = 0; side < 4; ++side) {
      const MillLine& line = MillLines[static_cast<std::size_t>(ring * 4 + side)];
      const int first = 8 * ring + 2 * side + 1;
      // The fourth side ends on the corner where its ring began: ring 1, side 3 gives 15, 16, 9
      // rather than 17.
      const int third = side == 3 ? 8 * ring + 1 : first + 2;
      EXPECT_EQ(line, (MillLine{static_cast<Point>(first), static_cast<Point>(first + 1),
                                static_cast<Point>(third)}));
    }
  }
  const MillLine cross[] = {{2, 10, 18}, {8, 16, 24}, {6, 14, 22}, {4, 12, 20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(MillLines[static_cast<std::size_t>(12 + i)], cross[i]);
  }
  for (const MillLine& line : MillLines) {
    EXPECT_TRUE(adjacent(line[0], line[1]) && adjacent(line[1], line[2]));
  }
}

TEST(SideTwoView, ExchangesTheStones) {
  Board board;
  board[5] = 1;
  board[6] = 2;
  const BoardView view = exchangeSides(board);
  EXPECT_EQ(view[5], Opponent);
  EXPECT_EQ(view[6], Own);
  for (int point = 7; point <= LastPoint; ++point) {
    EXPECT_EQ(view[point], Empty);
  }
}

TEST(FindMill, FindsTheFirstCompleteLineOfThatStoneOnly) {
  BoardView view;
  // Point 4 completes two lines, 3-4-5 and 4-12-20. The ring side comes earlier in MillLines, so
  // it is the one expected.
  for (const int point : {4, 12, 20, 3, 5}) {
    view[point] = Own;
  }
  view[1] = Opponent;
  ASSERT_NE(findMill(view, Own), nullptr);
  EXPECT_EQ(*findMill(view, Own), (MillLine{3, 4, 5}));
  EXPECT_EQ(findMill(view, Opponent), nullptr);
}

TEST(FindMill, IsTheFirstFullLineOnAnyBoardAndAnyByte) {
  // Every byte a board may hold, the stones of a view and bytes off its range alike, on
  // boards where each point holds one of a few values, so that full lines are common.
  const auto firstFullLine = [](const PointArray& points, std::uint8_t stone) -> const MillLine* {
    for (const MillLine& line : MillLines) {
      if (points[line[0]] == stone && points[line[1]] == stone && points[line[2]] == stone) {
        return &line;
      }
    }
    return nullptr;
  };
  std::uint64_t state = 0x243f6a8885a308d3ULL;
  const auto next = [&] {
    // Unsigned overflow wraps, which the generator relies on. The top byte is taken because the
    // low bits of such a sequence repeat after short periods.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint8_t>(state >> 56);
  };
  const std::uint8_t values[] = {Empty, Own, Opponent, 3, 0x7f, 0x80, 0x81, 0xfe, 0xff};
  int mills = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::uint8_t stone = values[next() % std::size(values)];
    const std::uint8_t other = round % 2 == 0 ? Empty : values[next() % std::size(values)];
    PointArray points;
    for (int point = FirstPoint; point <= LastPoint; ++point) {
      // When the two values differ, a point ends up holding the stone about 53 times in 100 after
      // the overwriting below, so a given line is full in roughly 15 of 100 boards.
      points[point] = next() % 3 == 0 ? other : stone;
      if (next() % 5 == 0) {
        points[point] = next();
      }
    }
    const MillLine* expected = firstFullLine(points, stone);
    // Pointers are compared, so the result must be the very element of MillLines, not an equal
    // copy.
    ASSERT_EQ(findMill(points, stone), expected) << "round " << round;
    mills += expected != nullptr ? 1 : 0;
  }
  // Both answers came up often.
  EXPECT_GT(mills, 1000);
  EXPECT_LT(mills, 19000);
}

TEST(HandedPositions, HaveNoMillAndTheRightStoneCounts) {
  for (const test::HandedPosition& position : test::handedPositions(300, 7)) {
    int own = 0;
    int opponent = 0;
    for (int point = FirstPoint; point <= LastPoint; ++point) {
      own += position.view[point] == Own ? 1 : 0;
      opponent += position.view[point] == Opponent ? 1 : 0;
    }
    // Moves before this one, capped when placing ends. At move 6, five stones are down: two own
    // and three of the opponent, who placed first.
    const int placed = std::min<int>(position.moveNo - 1, LastPlacingMove);
    EXPECT_EQ(own, placed / 2);
    EXPECT_EQ(opponent, placed - placed / 2);
    EXPECT_EQ(findMill(position.view, Own), nullptr);
    EXPECT_EQ(findMill(position.view, Opponent), nullptr);
  }
}

}  // namespace
}  // namespace mill
