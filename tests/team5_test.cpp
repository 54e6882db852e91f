/*
 * Checks a computer player that tries a fixed order of patterns and falls back on a random legal
 * answer when none applies. The first tests cover its line tables and its move check, the next
 * ones give exact answers for the opening, for placing and for moving, and the rest deal with
 * chance, legality and the bytes found on entry. Chance answers come from a generator shared by
 * the whole program, so tests that depend on them call seedRandom first. Team5Player reads a view
 * in which its own side is Own and writes its answer into `from` and `to`.
 */
#include "players/team5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "rules/referee.h"
#include "support/positions.h"
#include "support/program.h"

namespace mill {
namespace {

using test::viewOf;

std::string describe(const BoardView& view) {
  std::ostringstream text;
  text << "own";
  for (int p = FirstPoint; p <= LastPoint; ++p) {
    if (view[p] == Own) {
      text << ' ' << p;
    }
  }
  text << ", opponent";
  for (int p = FirstPoint; p <= LastPoint; ++p) {
    if (view[p] == Opponent) {
      text << ' ' << p;
    }
  }
  return text.str();
}

bool onLine(const MillLine& line, int point) {
  return std::find(line.begin(), line.end(), point) != line.end();
}

TEST(Team5Tables, LinesAreNoLineThenTheMillLinesInOrder) {
  // Row 0 stands for no line and uses point 0, which is off the board. It shifts the rest by one,
  // so row r is MillLines[r - 1].
  EXPECT_EQ(Team5Lines[0], (MillLine{0, 0, 0}));
  for (std::size_t row = 1; row < Team5Lines.size(); ++row) {
    EXPECT_EQ(Team5Lines[row], MillLines[row - 1]) << "row " << row;
  }
}

TEST(Team5Tables, PairsAreEachCrossLineWithTheRingLinesWhoseMidpointItHolds) {
  std::set<std::pair<int, int>> byRule;
  // Builds the expected pairs from geometry alone. Cross line (2,10,18), for instance, belongs
  // with (1,2,3), (9,10,11) and (17,18,19), whose midpoints are 2, 10 and 18. The loops rely on
  // the ring lines filling the rows below LeftCrossLine and the cross lines following without a
  // gap.
  for (int guard = LeftCrossLine; guard <= BottomCrossLine; ++guard) {
    for (int ring = 1; ring < LeftCrossLine; ++ring) {
      if (onLine(Team5Lines[static_cast<std::size_t>(guard)],
                 Team5Lines[static_cast<std::size_t>(ring)][1])) {
        byRule.insert({guard, ring});
      }
    }
  }
  std::set<std::pair<int, int>> listed;
  for (const Team5Pair& pair : Team5Pairs) {
    listed.insert({pair.guard, pair.ring});
  }
  // A set drops duplicates, so a pair listed twice would pass the comparison below; only the size
  // gives it away.
  EXPECT_EQ(listed.size(), Team5Pairs.size()) << "a row is listed twice";
  EXPECT_EQ(listed, byRule);
  // Rows 1 to 6 are guarded by the top and bottom cross lines, rows 7 to 12 by the others.
  for (std::size_t k = 0; k < Team5Pairs.size(); ++k) {
    const int guard = Team5Pairs[k].guard;
    if (k < 6) {
      EXPECT_TRUE(guard == TopCrossLine || guard == BottomCrossLine) << "row " << k + 1;
    } else {
      EXPECT_TRUE(guard == LeftCrossLine || guard == RightCrossLine) << "row " << k + 1;
    }
  }
}

TEST(Team5MoveCheck, ASlideIsValidExactlyBetweenJoinedPointsFromBothEndsForEitherStone) {
  for (const std::uint8_t stone : {Own, Opponent}) {
    // Both loops run one step past each end of the board, so 0 and 25 are tried as well. A stone
    // is set only when `a` is a real point, and `b` stays empty unless it equals `a`.
    for (int a = 0; a <= LastPoint + 1; ++a) {
      for (int b = 0; b <= LastPoint + 1; ++b) {
        BoardView view;
        if (a >= FirstPoint && a <= LastPoint) {
          view[a] = stone;
        }
        EXPECT_EQ(team5::moveIsInvalid(view, FirstMovingMove, a, b), !adjacent(a, b))
            << "stone " << int{stone} << " from " << a << " to " << b;
      }
    }
  }
}

TEST(Team5MoveCheck, PlacingShortcutAndWhatFallsThroughToTheSlideTests) {
  struct Case {
    const char* what;
    std::int16_t moveNo;
    std::vector<int> own, opponent;
    int from, to;
    bool invalid;
  };
  // While placing, an empty `from` is valid whatever `to` holds. An occupied one is not rejected
  // at once but judged as a slide: at move 7 with a stone on 5, going to 0 or 7 is invalid, yet 6
  // passes. A valid result while placing therefore does not prove that `from` is empty. From the
  // first moving move on, only the slide tests count.
  const Case cases[] = {
      {"empty point, to 0", 7, {}, {}, 5, 0, false},
      {"empty point, to out of range", 7, {}, {}, 5, 99, false},
      {"empty point, to on a stone", 7, {}, {6}, 5, 6, false},
      {"last placing move", LastPlacingMove, {}, {}, 5, 0, false},
      {"from 0", 7, {}, {}, 0, 1, true},
      {"from 25", 7, {}, {}, 25, 24, true},
      {"occupied point, to 0", 7, {5}, {}, 5, 0, true},
      {"occupied point, to far away", 7, {5}, {}, 5, 7, true},
      {"occupied point, to an empty neighbour: passes as a slide", 7, {}, {5}, 5, 6, false},
      {"first moving move, from empty", FirstMovingMove, {}, {}, 5, 6, true},
      {"moving, to holds a stone", 30, {5}, {6}, 5, 6, true},
      {"moving, 8 and 9 are on different rings", 30, {8}, {}, 8, 9, true},
  };
  for (const Case& c : cases) {
    const BoardView view = viewOf(c.own, c.opponent);
    EXPECT_EQ(team5::moveIsInvalid(view, c.moveNo, c.from, c.to), c.invalid)
        << c.what << ": move " << c.moveNo << ", " << describe(view) << ", from " << c.from
        << " to " << c.to;
  }
}

// One call of the player: the position and the bytes it finds on entry, and the bytes it
// must leave.
struct Case {
  const char* what;
  std::int16_t moveNo;
  std::vector<int> own, opponent;
  std::uint8_t entryFrom, entryTo;
  std::uint8_t from, to;
};

void expectAnswers(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const BoardView view = viewOf(c.own, c.opponent);
    std::uint8_t from = c.entryFrom;
    std::uint8_t to = c.entryTo;
    // Seeding before every call keeps a case that unexpectedly falls through to chance repeatable,
    // whatever cases ran before it.
    seedRandom(1);
    Team5Player(view, c.moveNo, from, to);
    EXPECT_EQ(std::pair(int{from}, int{to}), std::pair(int{c.from}, int{c.to}))
        << c.what << ": move " << c.moveNo << ", " << describe(view) << ", entry from "
        << int{c.entryFrom} << " to " << int{c.entryTo};
  }
}

TEST(Team5Player, OpeningBook) {
  // At move 2 the later line wins: a stone on 1 lies on (1,2,3) and on row 4, (7,8,1), so the
  // answer is 8, the middle of row 4. If the middle is taken, as with the opponent on 10 in
  // (2,10,18), the line's first point 2 is used. Book answers leave `to` as found, while the move
  // 3 cases decided by started or lone lines set it to 0.
  expectAnswers({
      {"first stone", 1, {}, {}, 0, 0, 10, 0},
      {"first stone, board not looked at, to kept", 1, {}, {10}, 3, 42, 10, 42},
      // Move 2: the last line through the opponent's stone decides.
      {"row 13, its middle taken", 2, {}, {10}, 10, 7, 2, 7},
      {"row 4, its middle", 2, {}, {1}, 1, 0, 8, 0},
      {"row 13", 2, {}, {2}, 2, 9, 10, 9},
      {"row 14", 2, {}, {24}, 24, 0, 16, 0},
      {"row 12", 2, {}, {17}, 17, 0, 24, 0},
      // Move 3, own stone on 10.
      {"opponent on 2", 3, {10}, {2}, 2, 5, 14, 5},
      {"opponent on 20", 3, {10}, {20}, 20, 5, 24, 5},
      {"opponent on 21", 3, {10}, {21}, 21, 5, 24, 5},
      {"opponent on 17: started cross line 13, empty ring line 4", 3, {10}, {17}, 17, 5, 7, 0},
      {"opponent on 19: started cross line 13, empty ring line 4", 3, {10}, {19}, 19, 5, 7, 0},
      {"opponent on 18: lone own line 5", 3, {10}, {18}, 18, 5, 9, 0},
      // Move 5, no line with two stones of one side.
      {"own 24, 17 and 18 empty", 5, {10, 24}, {1, 5}, 5, 3, 17, 3},
      {"own 20, 18 and 19 empty", 5, {10, 20}, {1, 5}, 5, 3, 19, 3},
      {"both rules: the second overrides", 5, {20, 24}, {1, 5}, 5, 3, 19, 3},
      {"blocking comes before the book", 5, {10, 24}, {1, 2}, 2, 3, 3, 3},
  });
}

TEST(Team5Player, SecondStoneOnTwentyAgainstEveryOtherOpponentPoint) {
  for (int opponent = FirstPoint; opponent <= LastPoint; ++opponent) {
    // Skips the player's own stone on 10 and the six opponent points that have their own answers
    // in the opening table above; all others share the answer 20.
    if (std::set{10, 2, 20, 21, 17, 18, 19}.count(opponent) == 1) {
      continue;
    }
    std::uint8_t from = static_cast<std::uint8_t>(opponent);
    std::uint8_t to = 11;
    Team5Player(viewOf({10}, {opponent}), 3, from, to);
    EXPECT_EQ(std::pair(int{from}, int{to}), std::pair(20, 11)) << "opponent on " << opponent;
  }
}

TEST(Team5Player, PlacingPatternsInTheirOrder) {
  // An own fork is taken at the shared point: 19 and 22 meet at 21, which starts rows 10 and 11
  // with two stones each. Against the opponent's fork on inner corner 19, the answer is a middle
  // beside it, 18 or else 20, but on midpoint 2 and corner 9 it is the fork point itself.
  // Completing a line leaves the point in both bytes, here 11 and 11, while the forks leave 0 in
  // `to`.
  expectAnswers({
      {"completing row 5 before blocking row 1", 7, {9, 10, 20}, {1, 2, 24}, 24, 0, 11, 11},
      {"own fork of rows 10 and 11", 5, {19, 22}, {1, 24}, 24, 13, 21, 0},
      {"opponent's fork on inner corner 19: middle of row 9", 4, {12}, {17, 21}, 21, 13, 18, 0},
      {"opponent's fork on 19, row 9's middle taken: row 10's", 4, {12}, {18, 21}, 21, 0, 20, 0},
      {"opponent's fork on midpoint 2", 4, {12}, {1, 18}, 18, 0, 2, 0},
      {"opponent's fork on middle-ring corner 9", 4, {12}, {11, 15}, 15, 0, 9, 0},
      {"both lines started: ring line 4 with cross line 13", 5, {7, 10}, {15, 17}, 17, 0, 8, 0},
      {"one line started: cross line 13 empty beside ring line 6", 4, {13}, {1, 9}, 9, 0, 10, 0},
  });
}

TEST(Team5Player, MovingPatternsLookForAnOwnStoneThatCanSlide) {
  // While moving, a pattern counts only if an own stone can slide to its point. In the first case
  // 17 completes (17,18,19), and 24 must go there because moving 18 would break the same line.
  // Without 24 there is no mover, and the player goes on to block (9,10,11) by 18 to 10, although
  // 19 to 20 would complete (4,12,20).
  expectAnswers({
      {"completing row 9 with 24, not with the row's own 18",
       40,
       {4, 7, 12, 15, 18, 19, 23, 24},
       {1, 3, 6, 9, 11, 13, 14, 22},
       0,
       0,
       24,
       17},
      {"only row 9 is tried for completing; no mover, so blocking row 5, not 19 to 20",
       40,
       {4, 7, 12, 15, 18, 19, 23},
       {1, 3, 6, 9, 11, 13, 14, 22},
       0,
       0,
       18,
       10},
      {"own fork of rows 12 and 14 at 24",
       51,
       {1, 8, 9, 12, 13, 18, 20, 22, 23},
       {3, 4, 6, 7, 10, 11, 15, 19, 21},
       16,
       15,
       23,
       24},
      {"opponent's fork at 11 has no own stone next to it: lone own line 14",
       77,
       {2, 4, 7, 14, 15, 16, 19, 22, 23},
       {1, 3, 5, 6, 10, 12, 17, 18, 20},
       9,
       8,
       7,
       8},
      {"both lines started for the opponent, ring point taken: cross line 13's third point",
       62,
       {4, 7, 11, 14, 16, 17, 19, 21, 22},
       {1, 3, 5, 8, 10, 13, 15, 23, 24},
       6,
       5,
       17,
       18},
      {"own fork at 9 has no mover; the next pair's fork at 16 is taken",
       61,
       {2, 3, 4, 6, 8, 11, 14, 15, 18},
       {1, 5, 7, 12, 17, 19, 20, 22, 23},
       24,
       23,
       8,
       16},
      {"both lines started for the opponent: a mover to ring line 4's point needs no more",
       20,
       {4, 6, 7, 8, 9, 12, 14, 21, 24},
       {5, 10, 11, 13, 15, 17, 19, 20, 23},
       18,
       17,
       8,
       1},
      {"both started for the opponent, ring line 2's point taken: cross line 15's middle",
       71,
       {1, 3, 5, 9, 13, 18, 20, 23, 24},
       {2, 7, 8, 11, 16, 17, 19, 21, 22},
       10,
       2,
       13,
       14},
      {"both started for the opponent, ring line 12's middle has no mover: cross line 13 "
       "is not tried; lone own line 14",
       75,
       {2, 3, 5, 8, 9, 10, 13, 14, 20},
       {1, 4, 6, 7, 11, 15, 17, 21, 22},
       12,
       4,
       8,
       16},
      {"the opponent can enter neither 18 (both lines started) nor 8 (one started): lone "
       "own line 12",
       61,
       {1, 2, 5, 7, 10, 12, 14, 17, 19},
       {3, 4, 6, 9, 11, 13, 15, 21, 22},
       20,
       21,
       17,
       24},
  });
}

// Draws many answers for one position from one seed and checks that each of `expected` comes
// up about equally often and nothing else comes up at all.
void expectUniform(const BoardView& view, std::int16_t moveNo,
                   const std::vector<std::pair<std::uint8_t, std::uint8_t>>& expected) {
  // The number of draws grows with the number of answers, so one tolerance fits every position.
  // With six answers there are 6000 draws, and each count has a standard deviation of about 29.
  constexpr int DrawsPerAnswer = 1000;
  const int draws = DrawsPerAnswer * static_cast<int>(expected.size());
  std::map<std::pair<std::uint8_t, std::uint8_t>, int> counts;
  // Seeded once, before the loop; seeding inside it would repeat the same answer on every draw.
  seedRandom(5);
  for (int i = 0; i < draws; ++i) {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    Team5Player(view, moveNo, from, to);
    ++counts[{from, to}];
  }
  // Must come before the loop below, because counts[answer] inserts a zero entry for an answer
  // that never came up and would hide the difference in size.
  EXPECT_EQ(counts.size(), expected.size()) << describe(view);
  for (const auto& answer : expected) {
    // About seven standard deviations either way.
    EXPECT_NEAR(counts[answer], DrawsPerAnswer, 200)
        << describe(view) << ": " << int{answer.first} << " to " << int{answer.second};
  }
}

TEST(Team5Player, NoPatternWhilePlacingGivesEveryEmptyPointAlike) {
  // Every line holds one stone of each side beside its one empty point, or is full.
  const BoardView view = viewOf({1, 5, 10, 12, 14, 16, 19, 23}, {3, 7, 11, 15, 18, 20, 21, 22, 24});
  // Seventeen stones leave 2, 4, 6, 8, 9, 13 and 17 empty, so seven answers share 7000 draws.
  expectUniform(view, LastPlacingMove, test::legalAnswers(view, LastPlacingMove));
}

TEST(Team5Player, LastLoneOpponentLineWithoutAMoverLeavesTheMoveToChance) {
  // The opponent's lone lines are rows 2, 7 and 9; own stones can slide to the chosen points
  // of rows 2 (3) and 7 (14), but none can reach row 9's point 18. No other pattern applies.
  const BoardView view =
      viewOf({2, 6, 7, 9, 12, 16, 20, 22, 24}, {1, 4, 8, 10, 11, 13, 17, 21, 23});
  const auto slides = test::legalAnswers(view, 33);
  // The slides are 2 to 3, 6 to 5, 6 to 14, 16 to 15, 20 to 19 and 22 to 14. The first and both
  // slides to 14 would suit the earlier lone lines, so an even spread over all six shows that
  // those lines were not used.
  ASSERT_EQ(slides.size(), 6u);
  expectUniform(view, 33, slides);
}

// The answer a fresh generator seeded with `seed` gives by drawing as the player must when no
// pattern applies: a point until it is empty while placing, a pair of points (from, then
// to) until it is a legal slide while moving. Also the draw that follows.
std::pair<std::pair<int, int>, int> drawnAnswer(const BoardView& view, std::int16_t moveNo,
                                                std::uint64_t seed) {
  const auto legal = test::legalAnswers(view, moveNo);
  seedRandom(seed);
  std::pair<std::uint8_t, std::uint8_t> answer;
  // The order of draws is part of what is checked: `from` first, then `to`, and both again after a
  // miss. While placing, only one number is drawn per try. The position must have a legal answer,
  // or this loop never ends.
  do {
    answer.first = static_cast<std::uint8_t>(randomBelow(PointCount) + 1);
    answer.second =
        placingPhase(moveNo) ? 0 : static_cast<std::uint8_t>(randomBelow(PointCount) + 1);
  } while (std::find(legal.begin(), legal.end(), answer) == legal.end());
  // The extra draw marks where the generator stands afterwards, so a player that used more or
  // fewer numbers can be told apart even if its answer matches.
  return {{answer.first, answer.second}, randomBelow(1000)};
}

TEST(Team5Player, ChanceDrawsExactlyTheAnswerAndNothingMoreFromTheSharedGenerator) {
  struct Case {
    const char* what;
    std::int16_t moveNo;
    std::vector<int> own, opponent;
  };
  const Case cases[] = {
      {"placing",
       LastPlacingMove,
       {1, 5, 10, 12, 14, 16, 19, 23},
       {3, 7, 11, 15, 18, 20, 21, 22, 24}},
      {"moving", 33, {2, 6, 7, 9, 12, 16, 20, 22, 24}, {1, 4, 8, 10, 11, 13, 17, 21, 23}},
  };
  for (const Case& c : cases) {
    const BoardView view = viewOf(c.own, c.opponent);
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
      const auto [answer, nextDraw] = drawnAnswer(view, c.moveNo, seed);
      std::uint8_t from = 0;
      std::uint8_t to = 0;
      // drawnAnswer has already used up numbers from this seed, so the player needs the generator
      // set back to the same start.
      seedRandom(seed);
      Team5Player(view, c.moveNo, from, to);
      EXPECT_EQ(std::pair(int{from}, int{to}), answer) << c.what << ", seed " << seed;
      EXPECT_EQ(randomBelow(1000), nextDraw) << c.what << ", seed " << seed;
    }
  }
  // A pattern's answer draws nothing.
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  seedRandom(4);
  const int firstDraw = randomBelow(1000);
  seedRandom(4);
  // This is the blocking position from the moving tests, answered with 18 to 10. The next number
  // must still be the first one of the seed.
  Team5Player(viewOf({4, 7, 12, 15, 18, 19, 23}, {1, 3, 6, 9, 11, 13, 14, 22}), 40, from, to);
  EXPECT_EQ(randomBelow(1000), firstDraw);
}

// The player's first stone is always 10, and at move 3 it answers an opponent on 2 with 14
// without looking; a position with its own stone elsewhere is not one it can be handed.
bool handedToThisPlayer(const test::HandedPosition& position) {
  // With an own stone on 14 and the opponent on 2, for example, the book's 14 would be an occupied
  // point. Only move 3 is filtered.
  return position.moveNo != 3 || position.view[10] == Own;
}

TEST(Team5Player, OverHandedPositionsItReturnsAndTheRefereeAcceptsWhatCanBeLegal) {
  constexpr int RefereeJudged = 200;
  // Fixes the chance answers of the whole run, so a failing position can be reproduced.
  seedRandom(3);
  int judged = 0;
  int blocked = 0;
  for (const test::HandedPosition& position : test::handedPositions(3000, 17)) {
    std::uint8_t from = position.from;
    std::uint8_t to = position.to;
    Team5Player(position.view, position.moveNo, from, to);
    const std::string where = "move " + std::to_string(position.moveNo) + ", " +
                              describe(position.view) + ": answered " + std::to_string(from) +
                              " to " + std::to_string(to);
    if (!placingPhase(position.moveNo)) {
      // Stops before `from` is used as an index. This check and the next also apply to positions
      // without any legal slide, where the player must still name an own stone.
      ASSERT_TRUE(from >= FirstPoint && from <= LastPoint && to >= FirstPoint && to <= LastPoint)
          << where;
      EXPECT_EQ(position.view[from], Own) << where;
    }
    // No answer can be legal here, so the position is only counted, and the legality check and the
    // referee are skipped.
    if (test::legalAnswers(position.view, position.moveNo).empty()) {
      ++blocked;
      continue;
    }
    if (!handedToThisPlayer(position)) {
      continue;
    }
    EXPECT_TRUE(test::isLegalAnswer(position, from, to)) << where;
    // The referee repaints what it accepts, which is slow; it judges the first two hundred.
    if (judged < RefereeJudged) {
      GameState game;
      // The view is used as the board directly because the referee is always asked about side 1,
      // the side that Own stands for, even when the move number is even.
      game.board = position.view;
      game.moveNo = position.moveNo;
      EXPECT_EQ(judgeMove(game, 1, from, to), Verdict::Accepted) << where;
    }
    // Counts every position checked for legality, not just those the referee saw, which is why the
    // bound below can exceed RefereeJudged.
    ++judged;
  }
  // Lower bounds on both counts keep the test from passing on a sample that hardly contains one of
  // the two kinds.
  EXPECT_GT(judged, 2500);
  EXPECT_GT(blocked, 100);
}

TEST(Team5Player, EntryBytesNeverChangeTheAnswer) {
  for (const test::HandedPosition& position : test::handedPositions(2000, 23)) {
    std::uint8_t from = position.from;
    std::uint8_t to = position.to;
    seedRandom(9);
    Team5Player(position.view, position.moveNo, from, to);
    std::uint8_t otherFrom = 255;
    std::uint8_t otherTo = 255;
    // The same seed before both calls makes chance answers equal, so any difference left comes
    // from the entry bytes.
    seedRandom(9);
    Team5Player(position.view, position.moveNo, otherFrom, otherTo);
    const std::string where =
        "move " + std::to_string(position.moveNo) + ", " + describe(position.view);
    EXPECT_EQ(from, otherFrom) << where;
    // Only the book and the lone line scan of move 2 leave `to` as they found it.
    const bool toKept = to == position.to && otherTo == 255;
    const bool mayKeepTo = std::set{1, 2, 3, 5}.count(position.moveNo) == 1;
    EXPECT_TRUE(to == otherTo || (mayKeepTo && toKept)) << where;
  }
}

// Views with nothing to draw from: a full board while placing, no own stone while sliding.
// The chance answer is point 1 then, which the referee rules a foul.
TEST(Team5Player, AnswersAtOnceWhereChanceHasNothingToDraw) {
  struct Case {
    const char* what;
    BoardView view;
    std::int16_t moveNo;
    test::BoundedAnswer expected;
  };
  const Case cases[] = {
      {"placing on a full board",
       viewOf({1, 2, 4, 7, 9, 11, 14, 15, 18, 20, 21, 24},
              {3, 5, 6, 8, 10, 12, 13, 16, 17, 19, 22, 23}),
       17,
       {true, 1, 0}},
      {"sliding without an own stone", viewOf({}, {2, 4, 6, 8, 10}), 25, {true, 1, 1}},
  };
  for (const Case& c : cases) {
    // Drawing until something legal turns up would never end on these views, so the call runs
    // under a time limit instead of hanging the test program. The entry values 7 and 9 differ from
    // the expected bytes, which shows that both were written.
    const test::BoundedAnswer answer = test::answerWithin(Team5Player, c.view, c.moveNo, 7, 9);
    // The answer's bytes are compared only once the player is known to have returned.
    ASSERT_TRUE(answer.returned) << c.what << ": no answer within a second";
    EXPECT_EQ(answer.from, c.expected.from) << c.what;
    EXPECT_EQ(answer.to, c.expected.to) << c.what;
  }
}

}  // namespace
}  // namespace mill
