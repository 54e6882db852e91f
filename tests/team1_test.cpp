/*
 * Tests the Team1 player at three levels: its line and neighbour tables against the rules' own
 * lines and joins, its score tables against worked examples and independently written scorers, and
 * its answers against those scores. Ties are broken at random, so the examples count answers over
 * many seeded calls and compare shares, while a separate test checks how many draws a call makes
 * and with which bounds. The property tests run over positions from handedPositions. Since the
 * player and the tests share one generator, each test seeds it before calling the player.
 */
#include "players/team1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "support/positions.h"

namespace mill {
namespace {

using test::viewOf;

// Directions count from 1, so that 0 can mean no direction and direction - 1 is the column of the
// neighbour table.
constexpr int Up = 1;
constexpr int Right = 2;
constexpr int Down = 3;
constexpr int Left = 4;

// Point and column both count from 1 here and from 0 in the table. Columns 1 and 2 name one line
// through the point, columns 3 and 4 the other.
Point partner(int point, int column) {
  return Team1LinePartners[static_cast<std::size_t>(point - 1)]
                          [static_cast<std::size_t>(column - 1)];
}

// Gives 0 where the point has no neighbour in that direction.
Point neighbourOf(int point, int direction) {
  return Team1Neighbours[static_cast<std::size_t>(point - 1)]
                        [static_cast<std::size_t>(direction - 1)];
}

int pointScore(const Team1PointScores& scores, int point) {
  return scores[static_cast<std::size_t>(point - 1)];
}

// The direction in which `other` lies from `point`.
int directionOf(int point, int other) {
  // Points that are not neighbours fall through to 0, which must not be used as a table index
  // after subtracting 1.
  for (int direction = Up; direction <= Left; ++direction) {
    if (neighbourOf(point, direction) == other) {
      return direction;
    }
  }
  return 0;
}

// The row `i` is the point a stone slides to and the direction is where it comes from. Sliding 24
// to 23 is read as (23, Left), because 24 lies to the left of 23.
int moveScore(const Team1MoveScores& scores, int i, int direction) {
  return scores[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(direction - 1)];
}

std::string describe(const BoardView& view, std::int16_t moveNo) {
  std::ostringstream text;
  text << "move " << moveNo << ", view ";
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    // The spaces after points 8 and 16 split the view into its three rings.
    text << int{view[point]} << (point % 8 == 0 && point < LastPoint ? " " : "");
  }
  return text.str();
}

// Where each point lies on the drawn board, x to the right and y downwards: ring k is a
// square of half-size 3 - k, positions from the top-left corner down the left side.
std::pair<int, int> placeOf(int point) {
  constexpr std::array<int, 8> Column{-1, -1, -1, 0, 1, 1, 1, 0};
  constexpr std::array<int, 8> Row{-1, 0, 1, 1, 1, 0, -1, -1};
  // Point 10 has position 1 and half-size 3 - 1 = 2, which puts it at (-2, 0), the middle of the
  // second ring's left side.
  const auto position = static_cast<std::size_t>((point - 1) % 8);
  const int halfSize = 3 - (point - 1) / 8;
  return {Column[position] * halfSize, Row[position] * halfSize};
}

TEST(Team1Tables, LinePartnersAreTheMillLinesSeenFromEachOfTheirPoints) {
  std::map<std::set<int>, int> seen;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    for (const int column : {1, 3}) {
      const std::set<int> line{point, partner(point, column), partner(point, column + 1)};
      // The set drops the order of the points, so the same line seen from its three points counts
      // as one key. 24 points with two lines each give 48 sightings, three for each of 16 lines.
      ++seen[line];
      // Each partner lists the same line in the same columns.
      for (const int other : {partner(point, column), partner(point, column + 1)}) {
        // Holding the partners to the same pair of columns keeps a line from being in the first
        // pair at one point and in the second at another.
        EXPECT_EQ((std::set<int>{other, partner(other, column), partner(other, column + 1)}), line)
            << "point " << point << ", column " << column << ", partner " << other;
      }
    }
  }
  std::map<std::set<int>, int> expected;
  for (const MillLine& line : MillLines) {
    expected[{line[0], line[1], line[2]}] = 3;
  }
  EXPECT_EQ(seen, expected);
}

TEST(Team1Tables, NeighboursAreTheAdjacentPairsSeenFromBothEnds) {
  // Indexed by direction; the 0 in front only fills the slot of no direction.
  constexpr std::array<int, 5> Opposite{0, Down, Left, Up, Right};
  int entries = 0;
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    for (int direction = Up; direction <= Left; ++direction) {
      const int b = neighbourOf(a, direction);
      if (b == 0) {
        continue;
      }
      ++entries;
      EXPECT_TRUE(adjacent(a, b)) << a << " to " << b;
      EXPECT_EQ(neighbourOf(b, Opposite[static_cast<std::size_t>(direction)]), a)
          << a << " to " << b;
    }
    // The loop above shows that every entry is a join; this one shows that no join is left out of
    // the table.
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      if (adjacent(a, b)) {
        const Team1NeighbourRow& row = Team1Neighbours[static_cast<std::size_t>(a - 1)];
        EXPECT_NE(std::find(row.begin(), row.end(), b), row.end()) << a << " to " << b;
      }
    }
  }
  // The 32 joins seen from both ends. With every join present, a higher count would mean that one
  // is listed twice.
  EXPECT_EQ(entries, 64);
}

TEST(Team1Tables, DirectionsAndAxesAreThoseOfTheDrawnBoard) {
  // Indexed by direction. y grows downwards, so Up is (0, -1).
  constexpr std::array<std::pair<int, int>, 5> Step{{{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
  // Only the sign is compared because a step's length depends on the ring: 1 to 2 spans three
  // units, 17 to 18 just one.
  const auto sign = [](int value) { return (value > 0) - (value < 0); };
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    const auto [x, y] = placeOf(point);
    for (int direction = Up; direction <= Left; ++direction) {
      const int other = neighbourOf(point, direction);
      if (other != 0) {
        const auto [otherX, otherY] = placeOf(other);
        EXPECT_EQ(std::make_pair(sign(otherX - x), sign(otherY - y)),
                  Step[static_cast<std::size_t>(direction)])
            << point << " in direction " << direction;
      }
    }
    // The first two columns must hold the vertical line, with x shared, and the last two the
    // horizontal one, with y shared.
    EXPECT_EQ(placeOf(partner(point, 1)).first, x) << point;
    EXPECT_EQ(placeOf(partner(point, 2)).first, x) << point;
    EXPECT_EQ(placeOf(partner(point, 3)).second, y) << point;
    EXPECT_EQ(placeOf(partner(point, 4)).second, y) << point;
  }
}

using Answer = std::pair<int, int>;

// What the player answers over many seeded calls, as counts per answer (from, to).
std::map<Answer, int> answerCounts(const BoardView& view, std::int16_t moveNo, int calls,
                                   std::uint8_t entryTo) {
  // The fixed seed makes the counts the same on every run.
  seedRandom(2024);
  std::map<Answer, int> counts;
  for (int call = 0; call < calls; ++call) {
    // Both bytes are set afresh for each call, so no answer can be left over from the one before.
    std::uint8_t from = 7;
    std::uint8_t to = entryTo;
    Team1Player(view, moveNo, from, to);
    ++counts[{from, to}];
  }
  return counts;
}

// Checks that the answers came with the given probabilities and that no other came at all.
void expectDistribution(const std::map<Answer, int>& counts, int calls,
                        const std::vector<std::pair<Answer, double>>& expected) {
  std::map<Answer, int> unexpected = counts;
  for (const auto& [answer, probability] : expected) {
    const auto found = counts.find(answer);
    // An answer that never came counts as a share of 0 and is held to the same tolerance.
    const double share = found == counts.end() ? 0.0 : double(found->second) / calls;
    EXPECT_NEAR(share, probability, 0.02) << "answer " << answer.first << " to " << answer.second;
    // What is left after the listed answers are taken out was not expected at all, and even one
    // such call fails the test.
    unexpected.erase(answer);
  }
  for (const auto& [answer, count] : unexpected) {
    ADD_FAILURE() << "unexpected answer " << answer.first << " to " << answer.second << " ("
                  << count << " times)";
  }
}

// At this many calls the standard deviation of a share is at most about 0.0035, so the tolerance
// of 0.02 is more than five of them.
constexpr int Calls = 20000;
// Placing-phase answers leave `to` as they found it.
constexpr std::uint8_t EntryTo = 99;

// `scores` pairs a point with its score, `answers` a point with its probability.
struct PlacingCase {
  const char* what;
  std::vector<int> own;
  std::vector<int> opponent;
  std::int16_t moveNo;
  std::vector<std::pair<int, int>> scores;
  // The score of every empty point not listed in `scores`, when the case says it.
  std::optional<int> otherEmptyScore;
  std::vector<std::pair<int, double>> answers;
};

TEST(Team1Placing, WorkedExamples) {
  // The shares come from a coin at each later point that ties with the best. On move 2 points 2,
  // 9, 11 and 18 all score 13: 18 wins its coin half the time, 11 keeps half of the rest, and 9
  // and 2 share the last quarter. The 48 at point 11 is 40 for the block plus 4 each from points
  // 12 and 13.
  const PlacingCase cases[] = {
      {"move 1 is point 10 whatever the board", {}, {10, 3}, 1, {}, {}, {{10, 1.0}}},
      {"move 2, opponent on 10",
       {},
       {10},
       2,
       {{2, 13}, {9, 13}, {11, 13}, {18, 13}},
       2,
       {{18, 0.5}, {11, 0.25}, {9, 0.125}, {2, 0.125}}},
      {"move 3, own 10, opponent 2: bonuses from 9 and 11",
       {10},
       {2},
       3,
       {{12, 6}, {13, 6}, {15, 6}, {16, 6}, {1, 0}, {3, 0}, {9, 0}, {11, 0}},
       {},
       {{16, 0.5}, {15, 0.25}, {13, 0.125}, {12, 0.125}}},
      {"a block with two bonuses", {4, 15}, {9, 10}, 5, {{11, 48}}, {}, {{11, 1.0}}},
      {"a win point over a block with two bonuses",
       {1, 2, 4, 15},
       {9, 10, 22, 24},
       9,
       {{3, 50}, {11, 48}},
       {},
       {{3, 1.0}}},
  };
  for (const PlacingCase& c : cases) {
    const BoardView view = viewOf(c.own, c.opponent);
    SCOPED_TRACE(std::string(c.what) + ": " + describe(view, c.moveNo));
    // Move 1 has a fixed answer, so only its answers are checked, not its scores.
    if (c.moveNo > 1) {
      const Team1PointScores scores = team1PointScores(view, c.moveNo);
      for (int point = FirstPoint; point <= LastPoint; ++point) {
        const auto listed =
            std::find_if(c.scores.begin(), c.scores.end(),
                         [point](const auto& entry) { return entry.first == point; });
        if (listed != c.scores.end()) {
          EXPECT_EQ(pointScore(scores, point), listed->second) << "point " << point;
        } else if (view[point] == Empty && c.otherEmptyScore) {
          EXPECT_EQ(pointScore(scores, point), *c.otherEmptyScore) << "point " << point;
        }
      }
    }
    std::vector<std::pair<Answer, double>> expected;
    for (const auto& [point, probability] : c.answers) {
      // The expected `to` is the entry value, so a placement that wrote to it would show up as an
      // unexpected answer.
      expected.push_back({{point, EntryTo}, probability});
    }
    expectDistribution(answerCounts(view, c.moveNo, Calls, EntryTo), Calls, expected);
  }
}

// `i` is the target point and `direction` points from it back to the stone that slides.
struct Slide {
  int i;
  int direction;
  int score;
};

struct MovingCase {
  const char* what;
  std::vector<int> own;
  std::vector<int> opponent;
  std::vector<Slide> scores;
  std::vector<std::pair<Answer, double>> answers;
};

TEST(Team1Moving, WorkedExamples) {
  // In the first case 24 to 23 completes 21, 22, 23 and scores 5, ahead of 9 to 10, which scores 4
  // for keeping the opponent's 11 from completing 2, 10, 18. Without the stone on 11 the same
  // slide to 10 is worth only 2, and all four slides of that case tie at a quarter each.
  const MovingCase cases[] = {
      {"a completing slide over a block",
       {9, 21, 22, 24},
       {2, 18, 11},
       {{23, Left, 5}, {10, Up, 4}},
       {{{24, 23}, 1.0}}},
      {"a block over plain slides",
       {9, 24},
       {2, 18, 11},
       {{10, Up, 4}, {16, Left, 2}, {23, Left, 2}},
       {{{9, 10}, 1.0}}},
      {"a slide that lets the opponent complete at its source",
       {10, 5},
       {2, 18, 9},
       {{11, Up, 0}, {4, Right, 2}, {6, Down, 2}},
       {{{5, 4}, 0.5}, {{5, 6}, 0.5}}},
      {"a block with no opponent stone beyond the target",
       {9, 5},
       {2, 18},
       {{10, Up, 2}},
       {{{9, 10}, 0.25}, {{9, 16}, 0.25}, {{5, 4}, 0.25}, {{5, 6}, 0.25}}},
      {"a block with no opponent stone beyond, leaving a line to the opponent",
       {10, 5},
       {1, 3, 9, 11, 18},
       {{2, Right, 0}},
       {{{5, 4}, 0.5}, {{5, 6}, 0.5}}},
  };
  constexpr std::int16_t MoveNo = 41;
  for (const MovingCase& c : cases) {
    const BoardView view = viewOf(c.own, c.opponent);
    SCOPED_TRACE(std::string(c.what) + ": " + describe(view, MoveNo));
    const Team1MoveScores scores = team1MoveScores(view);
    for (const Slide& slide : c.scores) {
      EXPECT_EQ(moveScore(scores, slide.i, slide.direction), slide.score)
          << "to " << slide.i << " from direction " << slide.direction;
    }
    expectDistribution(answerCounts(view, MoveNo, Calls, 0), Calls, c.answers);
  }
}

TEST(Team1Moving, WithEveryEntryAtZeroTheDrawRunsOverAllNinetySix) {
  // The only own stone is shut in, so no entry scores.
  const BoardView view = viewOf({1}, {2, 8});
  for (const auto& row : team1MoveScores(view)) {
    EXPECT_EQ(row, (std::array<std::int16_t, 4>{}));
  }
  // An entry without a neighbour answers from 0; the others answer the neighbour's slide.
  std::vector<std::pair<Answer, double>> expected;
  for (int i = FirstPoint; i <= LastPoint; ++i) {
    int missing = 4;
    for (int from = FirstPoint; from <= LastPoint; ++from) {
      if (adjacent(from, i)) {
        expected.push_back({{from, i}, 1.0 / 96});
        --missing;
      }
    }
    // The entries without a neighbour all give the same answer, so their chances add up. Target 1
    // has two neighbours: (2, 1) and (8, 1) come with 1/96 each and (0, 1) with 2/96.
    expected.push_back({{0, i}, missing / 96.0});
  }
  // Makes 500 expected draws for each of the 96 entries.
  constexpr int ManyCalls = 96 * 500;
  expectDistribution(answerCounts(view, 41, ManyCalls, 0), ManyCalls, expected);
}

// The shared generator serves every player, so each call must draw exactly the ties it
// breaks: a coin for every later placing point that equals the best so far (occupied points
// with their 0 included), and one draw among the best entries of the moving phase when
// there are several.
struct DrawCase {
  const char* what;
  std::vector<int> own;
  std::vector<int> opponent;
  std::int16_t moveNo;
  // The bounds of the draws the call makes, in order.
  std::vector<int> draws;
};

TEST(Team1Random, DrawsOnlyToBreakTies) {
  // The best score starts at 0, which is why an occupied point 1 already costs a coin. With the
  // opponent on 1 in move 2, that coin is followed by 13 at point 2, which is higher and needs
  // none, and by ties at 3, 7 and 8: four coins in all.
  const DrawCase cases[] = {
      {"move 1", {}, {5}, 1, {}},
      {"move 2, opponent on 10: coins at 9, 11 and 18", {}, {10}, 2, {2, 2, 2}},
      {"move 2, opponent on 1: coins at 1 (occupied, 0 = 0), 3, 7 and 8", {}, {1}, 2, {2, 2, 2, 2}},
      {"a win point alone at the top, after coins at the occupied 1 and 2",
       {1, 2, 4, 15},
       {9, 10, 22, 24},
       9,
       {2, 2}},
      {"one best slide", {9, 21, 22, 24}, {2, 18, 11}, 41, {}},
      {"two best slides", {10, 5}, {2, 18, 9}, 41, {2}},
      {"every entry at 0", {1}, {2, 8}, 41, {96}},
  };
  // A wide bound, so that a draw out of step shows in the values that follow.
  constexpr int Wide = 1000003;
  for (const DrawCase& c : cases) {
    const BoardView view = viewOf(c.own, c.opponent);
    SCOPED_TRACE(std::string(c.what) + ": " + describe(view, c.moveNo));
    for (const std::uint64_t seed : {1U, 77U, 4096U}) {
      seedRandom(seed);
      std::uint8_t from = 0;
      std::uint8_t to = 0;
      Team1Player(view, c.moveNo, from, to);
      std::vector<int> after;
      for (int k = 0; k < 3; ++k) {
        // These values show where the player's call left the generator, since its state cannot be
        // read directly.
        after.push_back(randomBelow(Wide));
      }
      seedRandom(seed);
      for (const int bound : c.draws) {
        // The result is dropped; the draw only moves the generator on as the player should have
        // done.
        randomBelow(bound);
      }
      std::vector<int> expected;
      for (int k = 0; k < 3; ++k) {
        expected.push_back(randomBelow(Wide));
      }
      EXPECT_EQ(after, expected) << "seed " << seed;
    }
  }
}

// Independent scorers for the property tests, from the board's lines and joins.

// The two other points of each mill line through `point`.
std::vector<std::pair<int, int>> linesThrough(int point) {
  // Each point lies on two lines, and the scorers below rely on finding exactly two entries here.
  // Their order is that of MillLines.
  std::vector<std::pair<int, int>> lines;
  for (const MillLine& line : MillLines) {
    if (std::find(line.begin(), line.end(), point) == line.end()) {
      continue;
    }
    std::vector<int> others;
    for (const int p : line) {
      if (p != point) {
        others.push_back(p);
      }
    }
    lines.push_back({others[0], others[1]});
  }
  return lines;
}

// 1 both empty, 2 own and empty, 3 opponent and empty, 4 two own, 5 own and opponent,
// 6 two opponent.
int contentClass(const BoardView& view, int a, int b) {
  const int own = (view[a] == Own) + (view[b] == Own);
  const int opponent = (view[a] == Opponent) + (view[b] == Opponent);
  // Indexed by the number of own and then of opponent stones, so one of each gives [1][1] = 5. The
  // zeros stand at counts that two points cannot reach.
  constexpr std::array<std::array<int, 3>, 3> ClassOf{{{1, 3, 6}, {2, 5, 0}, {4, 0, 0}}};
  return ClassOf[static_cast<std::size_t>(own)][static_cast<std::size_t>(opponent)];
}

std::array<int, 25> expectedPointScores(const BoardView& view, std::int16_t moveNo) {
  // Indexed by the point itself, with slot 0 unused. Occupied points stay at 0, since bonuses go
  // only to lines with both points empty.
  std::array<int, 25> scores{};
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (view[point] != Empty) {
      continue;
    }
    const auto lines = linesThrough(point);
    const int first = contentClass(view, lines[0].first, lines[0].second);
    const int second = contentClass(view, lines[1].first, lines[1].second);
    // Sorted, so that the comparisons below do not depend on which line was found first.
    const std::pair<int, int> classes{std::min(first, second), std::max(first, second)};
    // The weight of each pair of classes not named below, such as two empty lines.
    int weight = 2;
    // The order of the tests matters: a point that both completes an own mill and blocks the
    // opponent counts 50, not 40.
    if (first == 4 || second == 4) {
      weight = 50;
    } else if (first == 6 || second == 6) {
      weight = 40;
    } else if (classes == std::pair{2, 2}) {
      weight = 20;
    } else if (classes == std::pair{3, 3}) {
      weight = 19;
    } else if (classes == std::pair{1, 3}) {
      // The same pair of classes changes with the move: 13 on moves 2 and 4, 0 on moves 3, 5, 7
      // and 9, and the plain 2 on others such as move 6.
      weight = moveNo == 2 || moveNo == 4                                 ? 13
               : moveNo == 3 || moveNo == 5 || moveNo == 7 || moveNo == 9 ? 0
                                                                          : 2;
    } else if (classes == std::pair{5, 5}) {
      weight = 1;
    } else if (classes == std::pair{1, 2}) {
      // Such a point earns nothing itself but gives 4 to both points of its empty line. On move 3
      // with own 10 and opponent 2, point 9 does this for 15 and 16, which end at 2 + 4 = 6.
      weight = 0;
      const auto& empty = first == 1 ? lines[0] : lines[1];
      scores[static_cast<std::size_t>(empty.first)] += 4;
      scores[static_cast<std::size_t>(empty.second)] += 4;
    }
    // Added rather than assigned, because a lower point may already have left a bonus here.
    scores[static_cast<std::size_t>(point)] += weight;
  }
  return scores;
}

// The line through `point` that does not run through `other`, as its two other points.
std::pair<int, int> lineAvoiding(int point, int other) {
  for (const auto& line : linesThrough(point)) {
    // For two joined points exactly one of the two lines through `point` holds `other`, so the
    // crossing line is returned.
    if (line.first != other && line.second != other) {
      return line;
    }
  }
  return {};
}

// Whether the opponent could complete the line through `point` given by `others` by sliding
// a stone from outside the line into `point`.
bool opponentCompletesAt(const BoardView& view, int point, std::pair<int, int> others) {
  if (view[others.first] != Opponent || view[others.second] != Opponent) {
    return false;
  }
  for (int c = FirstPoint; c <= LastPoint; ++c) {
    // The stones of the line itself are left out: sliding one of them into the point would open
    // the line again.
    if (view[c] == Opponent && adjacent(c, point) && c != others.first && c != others.second) {
      return true;
    }
  }
  return false;
}

// The score of the legal slide a to b by what it does.
int expectedSlideScore(const BoardView& view, int a, int b) {
  // Only the crossing line can be completed, because the line along the slide has just lost its
  // stone at `a`.
  const auto cross = lineAvoiding(b, a);
  if (view[cross.first] == Own && view[cross.second] == Own) {
    return 5;
  }
  if (opponentCompletesAt(view, b, cross)) {
    return 4;
  }
  // Reached only by slides that neither complete nor block. With own 10 and opponent 1, 3, 9, 11
  // and 18, sliding 10 to 2 blocks nothing, as no third stone is next to 2, but it lets 18 slide
  // into 10 between 9 and 11, so it scores 0.
  if (opponentCompletesAt(view, a, lineAvoiding(a, b))) {
    return 0;
  }
  return 2;
}

TEST(Team1Properties, PlacingAnswersABestScoredPointAndLeavesTo) {
  // Seeds the player's tie-breaking; the positions come from a generator of their own with the
  // seed passed to handedPositions.
  seedRandom(5);
  for (const test::HandedPosition& position : test::handedPositions(3000, 11)) {
    if (!placingPhase(position.moveNo)) {
      continue;
    }
    SCOPED_TRACE(describe(position.view, position.moveNo));
    std::uint8_t from = position.from;
    std::uint8_t to = position.to;
    Team1Player(position.view, position.moveNo, from, to);
    // The entry value is the other side's last `to`, and a placement must hand it back unchanged.
    EXPECT_EQ(to, position.to);
    if (position.moveNo == 1) {
      EXPECT_EQ(from, 10);
      continue;
    }
    const Team1PointScores scores = team1PointScores(position.view, position.moveNo);
    const auto expected = expectedPointScores(position.view, position.moveNo);
    for (int point = FirstPoint; point <= LastPoint; ++point) {
      EXPECT_EQ(pointScore(scores, point), expected[static_cast<std::size_t>(point)])
          << "point " << point;
    }
    // The maximum runs over occupied points too, which hold 0, so it is never below 0.
    const int best = *std::max_element(scores.begin(), scores.end());
    // 0 is no point on the board and is accepted as an answer only when nothing scores above 0.
    if (from == 0) {
      EXPECT_EQ(best, 0);
    } else {
      EXPECT_EQ(pointScore(scores, from), best) << "answer " << int{from};
    }
  }
}

TEST(Team1Properties, MovingAnswersABestScoredEntry) {
  seedRandom(5);
  // Counts the positions by their best score, for the coverage check at the end.
  std::map<int, int> bestScores;
  for (const test::HandedPosition& position : test::handedPositions(3000, 12)) {
    if (placingPhase(position.moveNo)) {
      continue;
    }
    SCOPED_TRACE(describe(position.view, position.moveNo));
    std::uint8_t from = position.from;
    std::uint8_t to = position.to;
    Team1Player(position.view, position.moveNo, from, to);

    // Every legal slide scored by what it does; every other entry 0.
    Team1MoveScores expected{};
    int best = 0;
    for (const auto& [a, b] : test::legalAnswers(position.view, position.moveNo)) {
      const int score = expectedSlideScore(position.view, a, b);
      // The row is the target and the column the direction back to the source: 24 to 23 goes to
      // [22][3], as Left is 4.
      expected[b - 1][directionOf(b, a) - 1] = static_cast<std::int16_t>(score);
      // Stays 0 both when no slide is legal and when each legal one scores 0.
      best = std::max(best, score);
    }
    // Compares all 96 entries, so a score given to an illegal slide fails as well.
    EXPECT_EQ(team1MoveScores(position.view), expected);
    ++bestScores[best];
    if (best > 0) {
      EXPECT_TRUE(test::isLegalAnswer(position, from, to));
      // The answer is scored afresh from the board, which ties the bytes returned to the best
      // score and not just the table.
      EXPECT_EQ(expectedSlideScore(position.view, from, to), best)
          << "answer " << int{from} << " to " << int{to};
    } else {
      // One of the 96 entries: a target point and its neighbour, or 0 where it has none.
      ASSERT_TRUE(to >= FirstPoint && to <= LastPoint) << int{to};
      EXPECT_TRUE(from == 0 || adjacent(from, to)) << int{from} << " to " << int{to};
    }
  }
  // The positions reach every kind of best answer.
  for (const int score : {0, 2, 4, 5}) {
    EXPECT_GT(bestScores[score], 0) << score;
  }
}

}  // namespace
}  // namespace mill
