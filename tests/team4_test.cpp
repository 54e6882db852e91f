/*
 * Checks a computer player in three layers: the line tables it scans, the rating of a single line,
 * and the answers of Team4Player itself. The player gets a view in which its own side is Own, a
 * move number, and two bytes, `from` and `to`, that it may overwrite or leave as they were. The
 * table of examples therefore gives both bytes before and after the call. The last two tests run
 * the player over many handed positions and check properties that hold for whole groups of
 * positions instead of single answers.
 */
#include "players/team4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "rules/referee.h"
#include "support/positions.h"

namespace mill {
namespace {

using test::viewOf;

using team4::CrossLines;
using team4::FullLineRating;
using team4::rateLine;
using team4::RingLines;

TEST(Team4Lines, FollowTheCornerRuleAndAreTheMillLines) {
  for (std::size_t i = 0; i < RingLines.size(); ++i) {
    const int k = 2 * static_cast<int>(i) + 1;
    // A ring has eight points, so the line that starts at its last corner closes on its first one:
    // corner 7 gives (7,8,1), 15 gives (15,16,9) and 23 gives (23,24,17). The other corners simply
    // count on, as 3 gives (3,4,5).
    const int third = (k + 1) % 8 == 0 ? k - 6 : k + 2;
    EXPECT_EQ(RingLines[i], (MillLine{static_cast<Point>(k), static_cast<Point>(k + 1),
                                      static_cast<Point>(third)}))
        << "corner " << k;
  }
  for (std::size_t i = 0; i < CrossLines.size(); ++i) {
    // Cross lines start at the outer ring's midpoints 2, 4, 6 and 8, and each step of 8 reaches
    // the same place on the next ring inwards, as in (2,10,18).
    const int k = 2 * static_cast<int>(i) + 2;
    EXPECT_EQ(CrossLines[i], (MillLine{static_cast<Point>(k), static_cast<Point>(k + 8),
                                       static_cast<Point>(k + 16)}))
        << "midpoint " << k;
  }
  // Each of the referee's lines is scanned exactly once, with its points in the same order.
  for (const MillLine& line : MillLines) {
    // Counting over both tables together also catches a line that stands once in each, which a
    // search of either table alone would miss.
    const auto count = std::count(RingLines.begin(), RingLines.end(), line) +
                       std::count(CrossLines.begin(), CrossLines.end(), line);
    EXPECT_EQ(count, 1) << line[0] << "," << line[1] << "," << line[2];
  }
}

TEST(Team4Rating, DependsOnlyOnWhatStandsOnTheLine) {
  struct Case {
    std::uint8_t a, b, c;
    std::uint8_t rating;
  };
  // Two own stones with a gap (6) beat two of the opponent's (5), so completing goes before
  // blocking. Below them come one own stone, an empty line, one opponent's stone and a mixed line
  // with a gap. A full line gets 100, which is a marker and not a top rating, because no point on
  // it can be taken.
  const Case cases[] = {
      {1, 0, 1, 6}, {2, 2, 0, 5},   {0, 0, 1, 4},   {0, 0, 0, 3},   {0, 2, 0, 2},
      {2, 0, 1, 1}, {1, 1, 1, 100}, {2, 2, 2, 100}, {1, 2, 1, 100}, {2, 1, 2, 100},
  };
  for (const Case& c : cases) {
    // The unary plus turns a std::uint8_t into an int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(rateLine(c.a, c.b, c.c), c.rating) << +c.a << "," << +c.b << "," << +c.c;
  }
  for (std::uint8_t a = 0; a <= 2; ++a) {
    for (std::uint8_t b = 0; b <= 2; ++b) {
      for (std::uint8_t c = 0; c <= 2; ++c) {
        const std::uint8_t rating = rateLine(a, b, c);
        // A rotation and a reversal together generate all six orders of three points. As the loops
        // visit all 27 fillings, these two comparisons prove that order never matters to the
        // rating.
        EXPECT_EQ(rateLine(b, c, a), rating) << +a << "," << +b << "," << +c;
        EXPECT_EQ(rateLine(c, b, a), rating) << +a << "," << +b << "," << +c;
        EXPECT_EQ(rating == FullLineRating, a != Empty && b != Empty && c != Empty);
      }
    }
  }
}

// `from` and `to` are the expected answer. An entry value such as 99 in `entryTo` is off the
// board, so finding it again afterwards shows that the byte was left alone.
struct Example {
  const char* what;
  std::vector<int> own;
  std::vector<int> opponent;
  std::int16_t moveNo;
  std::uint8_t entryFrom, entryTo;
  std::uint8_t from, to;
};

// GoogleTest uses this operator to print a parameter; without it a failing example would appear as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Example& e) {
  out << e.what << " (move " << e.moveNo << ", own";
  for (const int point : e.own) {
    out << ' ' << point;
  }
  out << ", opponent";
  for (const int point : e.opponent) {
    out << ' ' << point;
  }
  return out << ", entry " << +e.entryFrom << "/" << +e.entryTo << ")";
}

class Team4Examples : public testing::TestWithParam<Example> {};

TEST_P(Team4Examples, GiveTheirAnswer) {
  const Example& e = GetParam();
  std::uint8_t from = e.entryFrom;
  std::uint8_t to = e.entryTo;
  // Both bytes are passed by reference and serve as input and output, so they are copied out of
  // the constant example first.
  Team4Player(viewOf(e.own, e.opponent), e.moveNo, from, to);
  EXPECT_EQ(+from, +e.from) << e;
  EXPECT_EQ(+to, +e.to) << e;
}

// Each label names the rule that decides. With the opponent on 2, line (1,2,3) rates 2 and the
// empty (3,4,5) rates 3, so the answer is 3. A fork can end the scan early: with own 17 and the
// opponent on 10 and 12, point 1 from the empty (1,2,3) stands although (17,18,19) would rate 4.
// While moving, `to` comes from the best line and `from` from a separate search, so the two need
// not be neighbours, as in 12 to 3.
INSTANTIATE_TEST_SUITE_P(
    Team4, Team4Examples,
    testing::Values(
        Example{"empty board: (1,2,3) opens first", {}, {}, 1, 0, 0, 1, 0},
        Example{"opponent on corner 1: fork freezes at once", {}, {1}, 2, 1, 0, 2, 0},
        Example{"opponent on 2: (3,4,5) rates higher", {}, {2}, 2, 2, 0, 3, 0},
        Example{"extend an own stone: first empty point in line order", {1}, {20}, 3, 20, 0, 2, 0},
        Example{"block the opponent's two; `to` not read", {12}, {1, 2}, 4, 2, 99, 3, 99},
        Example{"complete the ring-closing line", {7, 8, 12}, {3, 5, 20}, 7, 20, 0, 1, 0},
        Example{"fork at corner 3 after (1,2,3) offered 1", {9, 23, 24}, {2, 4, 6}, 7, 6, 0, 1, 0},
        Example{
            "fork at empty corner 11 stops (17,18,19) being taken", {17}, {10, 12}, 4, 12, 0, 1, 0},
        Example{"fork at corner 11 keeps the point 3 offered before it, not the lowest empty 1, "
                "although 23 would complete (21,22,23)",
                {5, 21, 22},
                {11, 17, 18},
                7,
                17,
                0,
                3,
                0},
        Example{"cross lines tie in scan order, full lines passed over",
                {4, 8, 12, 16},
                {1, 3, 5, 7},
                9,
                7,
                0,
                20,
                0},
        Example{"mover found last, `to` from the best line",
                {1, 2, 4, 5, 6, 8, 9, 12, 13},
                {7, 10, 14, 16, 17, 18, 20, 22, 24},
                25,
                15,
                16,
                12,
                3},
        Example{"ring search takes corner 9's outside neighbour 16 before 12",
                {2, 12, 13, 14, 16, 17, 20, 21, 24},
                {1, 3, 5, 10, 15, 18, 19, 22, 23},
                33,
                9,
                10,
                16,
                4},
        Example{"ring search takes 24 below 16 before 8 above it; right of 16 is 9",
                {4, 8, 10, 11, 17, 18, 20, 22, 24},
                {3, 5, 7, 9, 12, 14, 19, 21, 23},
                52,
                13,
                12,
                24,
                1},
        Example{"no slide, no own stone beside an open cross line",
                {3, 4, 6, 12, 13, 15, 21, 23, 24},
                {2, 5, 7, 11, 14, 16, 17, 20, 22},
                31,
                19,
                20,
                1,
                20},
        Example{"no slide, own 5 beside the open cross line (6,14,22)",
                {1, 3, 5, 10, 11, 13, 18, 19, 20},
                {2, 4, 6, 8, 9, 12, 14, 17, 21},
                40,
                7,
                8,
                5,
                8},
        Example{"cross search on empty 8 takes 7 before 1, the point after 8",
                {1, 4, 7, 10, 14, 17, 19, 20, 24},
                {2, 3, 6, 9, 11, 12, 16, 22, 23},
                27,
                21,
                22,
                7,
                18},
        Example{"cross search on empty 16 takes 15 before 9, and the middle ring before 24",
                {2, 5, 7, 9, 12, 15, 17, 20, 22},
                {4, 6, 8, 13, 14, 18, 19, 21, 23},
                36,
                24,
                23,
                15,
                10},
        Example{"cross search on empty 24 takes 23 before 17, the point after 24",
                {3, 5, 6, 8, 9, 15, 17, 22, 23},
                {1, 4, 7, 11, 13, 16, 18, 20, 21},
                45,
                19,
                18,
                23,
                14}));

// Whether an own stone can slide at all.
bool canSlide(const BoardView& view) {
  // Tries every ordered pair of points through adjacent(), so the result does not depend on the
  // player's own search for a mover.
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      if (view[a] == Own && view[b] == Empty && adjacent(a, b)) {
        return true;
      }
    }
  }
  return false;
}

// Whether `point` is the outer corner beside an open cross line.
bool ownBesideOpenCrossLine(const BoardView& view, int point) {
  for (const MillLine& line : CrossLines) {
    // One empty point is enough to make the line open. The corner beside it is numbered one below
    // the line's outer midpoint, so only 1, 3, 5 and 7 can qualify.
    const bool open = view[line[0]] == Empty || view[line[1]] == Empty || view[line[2]] == Empty;
    if (open && point == line[0] - 1 && view[point] == Own) {
      return true;
    }
  }
  return false;
}

TEST(Team4Player, AnswersEveryHandedPositionAsPromised) {
  for (const test::HandedPosition& position : test::handedPositions(4000, 4)) {
    std::uint8_t from = position.from;
    std::uint8_t to = position.to;
    Team4Player(position.view, position.moveNo, from, to);
    const BoardView& view = position.view;
    SCOPED_TRACE(testing::Message() << "move " << position.moveNo << ", entry " << +position.from
                                      << "/" << +position.to << ", answer " << +from << "/" << +to);
    if (placingPhase(position.moveNo)) {
      // The referee takes every placement.
      const int side = position.moveNo % 2 == 1 ? 1 : 2;
      GameState game;
      // The view shows the player to move as Own, while the game's board holds fixed sides. For
      // side 2 the stones must be exchanged back before the referee judges.
      game.board = side == 1 ? view : exchangeSides(view);
      game.moveNo = position.moveNo;
      EXPECT_EQ(judgeMove(game, side, from, to), Verdict::Accepted);
      EXPECT_EQ(to, position.to);
    } else if (canSlide(view)) {
      // This is an assertion because both values index the view next; going on with one off the
      // board would read outside it.
      ASSERT_TRUE(from >= FirstPoint && from <= LastPoint && to >= FirstPoint && to <= LastPoint);
      EXPECT_EQ(view[from], Own);
      EXPECT_EQ(view[to], Empty);
    } else {
      // With no slide to find, `to` stays as it was on entry and `from` is either a corner beside
      // an open cross line or the fallback 1, which need not hold an own stone.
      EXPECT_EQ(to, position.to);
      EXPECT_TRUE(from == 1 || ownBesideOpenCrossLine(view, from));
    }
  }
}

TEST(Team4Player, SameViewPhaseAndEntryToGiveTheSameAnswer) {
  const auto positions = test::handedPositions(1000, 44);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const test::HandedPosition& position = positions[i];
    std::uint8_t from = position.from;
    std::uint8_t to = position.to;
    Team4Player(position.view, position.moveNo, from, to);
    // Another position in between, then the same view at another move of the same phase,
    // for the other side, with another entry `from`.
    const test::HandedPosition& other = positions[(i + 1) % positions.size()];
    std::uint8_t otherFrom = other.from;
    std::uint8_t otherTo = other.to;
    // If the player kept anything from one call to the next, this unrelated position would disturb
    // it and the repeated call below could differ.
    Team4Player(other.view, other.moveNo, otherFrom, otherTo);
    // Subtracting from an odd number flips the parity, so the other side is to move. Placing move
    // 4 becomes 15 and moving move 30 becomes 69, each in the same phase as before.
    const std::int16_t sameMoveNo = placingPhase(position.moveNo)
                                        ? static_cast<std::int16_t>(19 - position.moveNo)
                                        : static_cast<std::int16_t>(99 - position.moveNo);
    std::uint8_t againFrom = static_cast<std::uint8_t>(position.from + 7);
    // `to` must start from the same value as in the first call, because some answers leave it
    // untouched; only `from` may differ on entry.
    std::uint8_t againTo = position.to;
    Team4Player(position.view, sameMoveNo, againFrom, againTo);
    EXPECT_EQ(+againFrom, +from) << "move " << position.moveNo << " and " << sameMoveNo;
    EXPECT_EQ(+againTo, +to) << "move " << position.moveNo << " and " << sameMoveNo;
  }
}

}  // namespace
}  // namespace mill
