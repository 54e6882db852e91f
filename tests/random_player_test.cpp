/*
 * Checks the random player by rules, by statistics and by replay. Handed positions supply a view,
 * a move number and the incoming bytes; the player's answers are compared with the list of legal
 * ones, counted over thousands of draws, or repeated from the same seed. Tests that draw seed the
 * shared generator first, so their counts are the same on every run. The last test covers views
 * where no draw is possible, under a time limit.
 */
#include "players/random_player.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "frontends/scripted.h"
#include "platform/random.h"
#include "support/positions.h"
#include "support/program.h"

namespace mill {
namespace {

using test::HandedPosition;
using test::handedPositions;
using test::legalAnswers;

using Answer = std::pair<int, int>;

// Starts from the position's own bytes, so a caller can tell whether `to` was left untouched.
Answer answer(const HandedPosition& position) {
  std::uint8_t from = position.from;
  std::uint8_t to = position.to;
  RandomPlayer(position.view, position.moveNo, from, to);
  return {from, to};
}

TEST(RandomPlayer, NeverFoulsWhileALegalMoveExistsAndReturnsWhenNoneDoes) {
  seedRandom(17);
  int blocked = 0;
  for (const HandedPosition& position : handedPositions(2000, 3)) {
    const auto [from, to] = answer(position);
    if (placingPhase(position.moveNo)) {
      EXPECT_EQ(position.view[from], Empty);
      EXPECT_EQ(to, position.to) << "a placement leaves `to` as it was";
    } else if (legalAnswers(position.view, position.moveNo).empty()) {
      // A blocked mover has stones and empty points but no adjacent pair. The player still has to
      // return, with an own stone and an empty point.
      ++blocked;
      EXPECT_EQ(position.view[from], Own);
      EXPECT_EQ(position.view[to], Empty);
    } else {
      EXPECT_TRUE(test::isLegalAnswer(position, static_cast<std::uint8_t>(from),
                                      static_cast<std::uint8_t>(to)))
          << "move " << position.moveNo << ": " << from << " to " << to;
    }
  }
  // Makes sure the blocked branch really ran, and more than a few times.
  EXPECT_GT(blocked, 20);
}

// Pearson's statistic of the observed counts against a uniform spread over `outcomes`.
double chiSquare(const std::map<Answer, int>& counts, std::size_t outcomes, int draws) {
  // For 40000 draws over 8 outcomes this is 5000, and one outcome that never comes up adds (0 -
  // 5000)² / 5000 = 5000 to the statistic. `counts` must not hold more entries than `outcomes`,
  // since the difference below is unsigned.
  const double expected = static_cast<double>(draws) / static_cast<double>(outcomes);
  double statistic = 0;
  for (const auto& [outcome, count] : counts) {
    statistic += (count - expected) * (count - expected) / expected;
  }
  // Outcomes never drawn count too.
  statistic += static_cast<double>(outcomes - counts.size()) * expected;
  return statistic;
}

TEST(RandomPlayer, AnswersAreUniformOverTheLegalMoves) {
  seedRandom(99);
  constexpr int Draws = 40000;
  int checked[2] = {0, 0};
  for (const HandedPosition& position : handedPositions(400, 8)) {
    const auto legal = legalAnswers(position.view, position.moveNo);
    const int phase = placingPhase(position.moveNo) ? 0 : 1;
    // One placing and one moving position with many choices are enough.
    if (legal.size() < 8 || checked[phase] > 0) {
      continue;
    }
    ++checked[phase];
    std::map<Answer, int> counts;
    for (int i = 0; i < Draws; ++i) {
      auto [from, to] = answer(position);
      // A placement leaves `to` alone, so it is counted under 0, the key that the legal placements
      // are looked up by below.
      counts[{from, phase == 0 ? 0 : to}]++;
    }
    // Looking up a missing key inserts it with 0. After this loop `counts` holds every legal
    // answer, so equal sizes below mean that nothing else was drawn.
    for (const auto& [legalFrom, legalTo] : legal) {
      EXPECT_GT(counts[Answer(legalFrom, legalTo)], 0) << legalFrom << " to " << legalTo;
    }
    EXPECT_EQ(counts.size(), legal.size()) << "an answer outside the legal moves";
    // Far beyond the 0.1% point for up to 30 degrees of freedom (59.7).
    EXPECT_LT(chiSquare(counts, legal.size(), Draws), 70.0) << "move " << position.moveNo;
  }
  // Each phase is checked at most once, so a sum of 2 means one of each.
  EXPECT_EQ(checked[0] + checked[1], 2);
}

TEST(RandomPlayer, SlidesAlongRingClosuresAndCrossLinesLikeAnyOther) {
  // Own stones on 1, 9 and 17, each with its ring's closing segment open, and on 10 with
  // the cross line open both ways, to 2 and to 18.
  BoardView view;
  for (const int point : {1, 9, 17, 10}) {
    view[point] = Own;
  }
  // Only 2, 8, 16, 18 and 24 stay empty.
  for (const int point : {3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 19, 20, 21, 22, 23}) {
    view[point] = Opponent;
  }
  seedRandom(5);
  std::map<Answer, int> counts;
  for (int i = 0; i < 7000; ++i) {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    RandomPlayer(view, 30, from, to);
    counts[{from, to}]++;
  }
  // Seven legal slides, about 1000 draws each.
  const std::map<Answer, int> expectedAnswers{{{1, 2}, 0},  {{1, 8}, 0},   {{9, 16}, 0},
                                              {{10, 2}, 0}, {{10, 18}, 0}, {{17, 18}, 0},
                                              {{17, 24}, 0}};
  // Compared before the loop, whose lookups would add missing answers as zeros.
  EXPECT_EQ(counts.size(), expectedAnswers.size());
  for (const auto& [move, ignored] : expectedAnswers) {
    // The spread is about 29 draws, so 150 either way is over five deviations. Choosing a stone
    // first and then its slide would fail: 9 has a single slide and would get 7000 / 4 = 1750.
    EXPECT_GT(counts[move], 850) << move.first << " to " << move.second;
    EXPECT_LT(counts[move], 1150) << move.first << " to " << move.second;
  }
}

TEST(RandomPlayer, AFixedSeedRepeatsAndOtherDrawsChangeTheSequence) {
  const HandedPosition position = handedPositions(1, 40).front();
  auto sequence = [&](bool drawInBetween) {
    seedRandom(1234);
    std::vector<Answer> answers;
    for (int i = 0; i < 20; ++i) {
      answers.push_back(answer(position));
      if (drawInBetween) {
        // One extra draw between answers shifts what the player draws next, which shows that it
        // uses the shared generator.
        randomBelow(7);
      }
    }
    return answers;
  };
  EXPECT_EQ(sequence(false), sequence(false));
  EXPECT_NE(sequence(false), sequence(true));
}

TEST(RandomPlayer, InitialisationSeedsFromTheTimeOfDay) {
  ScriptedFrontEnd frontEnd;
  installFrontEnd(&frontEnd);
  frontEnd.setClock({13, 45, 7, 52}, 0);
  RandomPlayerInit();
  // The seed is compared through the first number it yields: seeding by hand from the same clock
  // time must give that number again.
  const int first = randomBelow(1000000);
  seedRandom(hundredthsSinceMidnight({13, 45, 7, 52}));
  EXPECT_EQ(randomBelow(1000000), first);
  // The front end is a local object, so it is uninstalled before it goes out of scope.
  installFrontEnd(nullptr);
}

// Views with nothing to draw from: a full board while placing, no own stone or no empty
// point while sliding. The player answers 1 (and 1), which the referee rules a foul.
TEST(RandomPlayer, AnswersAtOnceWhereThereIsNothingToDraw) {
  struct Case {
    const char* what;
    BoardView view;
    std::int16_t moveNo;
    test::BoundedAnswer expected;
  };
  const std::vector<int> firstHalf{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<int> secondHalf{13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  const Case cases[] = {
      {"placing on a full board", test::viewOf(firstHalf, secondHalf), 17, {true, 1, 9}},
      {"sliding without an own stone", test::viewOf({}, {2, 4, 6, 8, 10}), 25, {true, 1, 1}},
      {"sliding without an empty point", test::viewOf(secondHalf, firstHalf), 30, {true, 1, 1}},
  };
  for (const Case& c : cases) {
    // The bytes go in as 7 and 9. The placement case therefore expects 1 and 9, with `to`
    // untouched, while the slides expect both overwritten by 1.
    const test::BoundedAnswer answer = test::answerWithin(RandomPlayer, c.view, c.moveNo, 7, 9);
    // Without a return the bytes mean nothing, so the test ends here.
    ASSERT_TRUE(answer.returned) << c.what << ": no answer within a second";
    EXPECT_EQ(answer.from, c.expected.from) << c.what;
    EXPECT_EQ(answer.to, c.expected.to) << c.what;
  }
}

}  // namespace
}  // namespace mill
