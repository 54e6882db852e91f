/*
 * Checks a player from the inside out: its line, crossing and neighbour tables against MillLines
 * and adjacent, then its move generator and search, then the answers it gives through from and to.
 * The search tests load a position into the working board first and read a choice as a target
 * point plus a place in that point's neighbour row, where place 0 stands for a placement. Book
 * progress outlives a call, so a test either opens a game with a call on move 1 or deals with
 * whatever state is left. Tests that measure or replay coin flips seed the generator beforehand.
 */
#include "players/team2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontends/scripted.h"
#include "rules/referee.h"
#include "platform/console.h"
#include "platform/frontend.h"
#include "platform/random.h"
#include "players/team2_book.h"
#include "support/positions.h"

namespace mill {
namespace {

using test::viewOf;

using team2::finishOpening;
using team2::OpeningFinished;
using team2::openingState;
using team2::workingBoard;
using test::HandedPosition;
using test::handedPositions;
using test::isLegalAnswer;
using test::legalAnswers;
using Answer = std::pair<std::uint8_t, std::uint8_t>;

// Whether the answer, applied to the view, gives the mover a mill.
bool completesMill(BoardView view, std::int16_t moveNo, const Answer& answer) {
  // The stone has to leave its old point before the board is judged. With own stones on 2 and 3, a
  // slide from 2 to 1 would otherwise show 1, 2 and 3 as a mill.
  if (!placingPhase(moveNo)) {
    view[answer.first] = Empty;
    view[answer.second] = Own;
  } else {
    // A placement is written as the point and a 0, so the second half of the answer names no point
    // here.
    view[answer.first] = Own;
  }
  // findMill is not told which stone moved, so the view handed in must not already hold an own
  // mill; one standing before the move would count as completed by it.
  return findMill(view, Own) != nullptr;
}

// Passing Empty as the stone counts the empty points of the line in the same way.
int stonesOn(const BoardView& view, const MillLine& line, std::uint8_t stone) {
  return static_cast<int>(
      std::count_if(line.begin(), line.end(), [&](Point p) { return view[p] == stone; }));
}

// Whether one of the tactics has a point to name: a line of two equal stones and an empty
// point, or an empty point where two lines, each holding one own stone alone, cross.
bool tacticApplies(const BoardView& view) {
  // One empty point is not enough, since the other two may be one own and one opponent stone.
  // Requiring two of one colour leaves that line out.
  for (const MillLine& line : MillLines) {
    const int empty = stonesOn(view, line, Empty);
    if (empty == 1 && (stonesOn(view, line, Own) == 2 || stonesOn(view, line, Opponent) == 2)) {
      return true;
    }
  }
  for (int p = FirstPoint; p <= LastPoint; ++p) {
    int lonely = 0;
    for (const MillLine& line : MillLines) {
      const bool through = std::find(line.begin(), line.end(), p) != line.end();
      lonely += through && stonesOn(view, line, Own) == 1 && stonesOn(view, line, Empty) == 2;
    }
    // The test for Empty matters: a lone own stone on 1 gives point 1 itself a count of 2, being
    // the single stone of both its lines, yet there is nothing to place there.
    if (view[p] == Empty && lonely == 2) {
      return true;
    }
  }
  return false;
}

// Comparing sets of sets ignores the order of the lines and of the points in them. The order
// inside a triple is therefore checked apart: the middle entry has to be joined to both ends.
TEST(Team2Tables, LineTriplesAreTheMillLines) {
  std::set<std::set<int>> lines;
  for (const MillLine& line : MillLines) {
    lines.insert({line[0], line[1], line[2]});
  }
  std::set<std::set<int>> triples;
  for (const team2::LineTriple& line : team2::LineTriples) {
    triples.insert({line[0], line[1], line[2]});
    EXPECT_TRUE(adjacent(line[0], line[1]) && adjacent(line[1], line[2]))
        << line[0] << " " << line[1] << " " << line[2] << " is not a line in order";
  }
  EXPECT_EQ(triples, lines);
}

TEST(Team2Tables, CrossingTableNamesTheTwoLinesThroughEachPoint) {
  for (int p = FirstPoint; p <= LastPoint; ++p) {
    std::set<int> through;
    // Lines, points and positions within a line are all numbered from 1 in the crossing table,
    // which is why the array indexes here subtract 1.
    for (int line = 1; line <= 16; ++line) {
      const auto& points = team2::LineTriples[static_cast<std::size_t>(line - 1)];
      if (std::find(points.begin(), points.end(), p) != points.end()) {
        through.insert(line);
      }
    }
    const team2::Crossing& row = team2::CrossingTable[static_cast<std::size_t>(p - 1)];
    EXPECT_EQ(through, (std::set<int>{row.lineA, row.lineB})) << "point " << p;
    // These two checks stop the test before positionInA - 1 is used as an index, so a bad table
    // entry is reported and not read out of range.
    ASSERT_GE(row.positionInA, 1);
    ASSERT_LE(row.positionInA, 3);
    EXPECT_EQ(team2::LineTriples[static_cast<std::size_t>(row.lineA - 1)]
                                [static_cast<std::size_t>(row.positionInA - 1)],
              p)
        << "point " << p;
  }
}

TEST(Team2Tables, NeighbourTableHoldsExactlyTheAdjacentPairs) {
  for (int p = FirstPoint; p <= LastPoint; ++p) {
    const auto& row = team2::NeighbourTable[static_cast<std::size_t>(p - 1)];
    // A row is padded with zeros after its last neighbour. Readers may stop at the first 0, so a
    // neighbour stored behind one would be lost.
    const auto end = std::find(row.begin(), row.end(), 0);
    EXPECT_TRUE(std::all_of(end, row.end(), [](Point q) { return q == 0; }))
        << "row " << p << " has a gap";
    const std::set<int> listed(row.begin(), end);
    // The set drops repeated neighbours, so equal sizes show that none is listed twice. A repeat
    // would make the same slide come up twice as a candidate.
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(end - row.begin())) << "row " << p;
    for (int q = FirstPoint; q <= LastPoint; ++q) {
      EXPECT_EQ(listed.count(q) == 1, adjacent(p, q)) << p << " and " << q;
    }
  }
}

TEST(Team2Init, SilencesTheSpeakerAndRoutesConsoleText) {
  ScriptedFrontEnd frontEnd;
  // The scripted front end goes in before the init call, so that it is the one that is told to be
  // silent and can be asked about it afterwards.
  installFrontEnd(&frontEnd);
  Team2PlayerInit();
  EXPECT_TRUE(frontEnd.speakerSilent());
  EXPECT_TRUE(routedThroughCharacterOutput());
}

TEST(Team2Player, PriorityListExamples) {
  // entryTo serves both as the value handed in and as the value expected back, because a tactic
  // writes from alone.
  struct Case {
    const char* what;
    BoardView view;
    std::int16_t moveNo;
    std::uint8_t entryTo;
    std::uint8_t from;
  };
  const Case cases[] = {
      {"own line before opponent line", viewOf({1, 2}, {9, 10}), 5, 9, 3},
      {"own line before a lower opponent line", viewOf({17, 18}, {1, 2}), 5, 9, 19},
      {"line 14 before line 16", viewOf({4, 12, 8, 16}, {1, 5, 9, 13}), 9, 9, 20},
      {"line 1 before line 13", viewOf({1, 2, 10}, {5, 20, 23}), 7, 9, 3},
      {"first empty point of the line", viewOf({7, 1}, {12, 13}), 5, 9, 8},
      {"block the opponent's line", viewOf({16}, {4, 5}), 4, 9, 3},
      {"lowest opponent line", viewOf({16, 1}, {9, 11, 17, 19}), 6, 9, 10},
      {"block before fork", viewOf({2, 8}, {12, 13}), 5, 9, 11},
      {"fork at the lowest point", viewOf({2, 8, 20, 22}, {5, 9, 13, 17}), 9, 9, 1},
      {"own stone on the crossing is no fork", viewOf({1, 12, 14}, {5, 18, 24}), 7, 9, 13},
      {"moving phase: own line", viewOf({1, 2, 4}, {10, 12, 20}), 21, 13, 3},
  };
  for (const Case& c : cases) {
    // Ends the book for each case, so that no step left by earlier calls or tests takes part.
    finishOpening();
    // No row expects 6, so a call that left from untouched would fail the comparison.
    std::uint8_t from = 6;
    std::uint8_t to = c.entryTo;
    Team2Player(c.view, c.moveNo, from, to);
    EXPECT_EQ(from, c.from) << c.what;
    EXPECT_EQ(to, c.entryTo) << c.what << ": a tactic leaves to as it was";
  }
}

TEST(Team2Player, MovingPhaseTacticIsRejectedByTheReferee) {
  // Own stones on 1 and 2 with 3 empty: the tactic names 3, although the stone on 4 could
  // slide there.
  const BoardView view =
      viewOf({1, 2, 4, 9, 11, 13, 17, 21, 23}, {5, 6, 8, 10, 12, 14, 16, 18, 24});
  const std::int16_t moveNo = 21;
  const auto legal = legalAnswers(view, moveNo);
  // Makes sure that a legal way to complete the line exists. The foul below then comes from the
  // form of the answer and not from a lack of moves.
  ASSERT_NE(std::find(legal.begin(), legal.end(), Answer{4, 3}), legal.end());
  std::uint8_t from = 7;
  std::uint8_t to = 6;
  Team2Player(view, moveNo, from, to);
  EXPECT_EQ(from, 3);
  EXPECT_EQ(to, 6);
  GameState game;
  game.board = view;
  game.moveNo = moveNo;
  // In the moving phase from must name one of the mover's stones. Point 3 is empty, so the referee
  // rejects the answer and gives the game to side 2.
  EXPECT_EQ(judgeMove(game, 1, from, to), Verdict::NotOwnStone);
  EXPECT_EQ(game.result.winningSide, 2);
}

TEST(Team2Player, MoveOneOpensOn16AndMoveTwoDrawsTheLastEmptyPointsMostOften) {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  Team2Player(BoardView{}, 1, from, to);
  EXPECT_EQ(from, 16);
  EXPECT_EQ(to, 0);

  // Every placement is worth the same: each later empty point replaces the held one on a
  // coin flip, so 24 is drawn half of the time, 23 a quarter, 22 an eighth.
  seedRandom(2);
  const BoardView view = viewOf({}, {16});
  constexpr int Draws = 4000;
  std::map<int, int> drawn;
  for (int i = 0; i < Draws; ++i) {
    from = 16;
    // A nonzero entry value, so that the check for 0 below shows that the player wrote to itself.
    to = 7;
    Team2Player(view, 2, from, to);
    // The call on move 1 above, and not this loop, started the book; the second side's call on
    // move 2 has to end it.
    ASSERT_EQ(openingState(), OpeningFinished);
    ASSERT_EQ(view[from], Empty) << int{from};
    ASSERT_EQ(to, 0);
    ++drawn[from];
  }
  // With 4000 draws the standard deviation of a share of one half is about 0.008, so these
  // tolerances are roughly five or more deviations wide.
  EXPECT_NEAR(drawn[24] / double{Draws}, 0.5, 0.04);
  EXPECT_NEAR(drawn[23] / double{Draws}, 0.25, 0.04);
  EXPECT_NEAR(drawn[22] / double{Draws}, 0.125, 0.03);
  // Point 3 has 20 empty points after it, each of which may replace it, so its chance is 1 in 2 to
  // the power 21. Even one draw of these low points is unlikely; the bound is 40.
  EXPECT_LT(drawn[1] + drawn[2] + drawn[3], Draws / 100);
}

TEST(Team2Player, BookDecisionWaitsWhileATacticAnswers) {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  Team2Player(BoardView{}, 1, from, to);
  ASSERT_EQ(from, 16);
  from = 8;
  Team2Player(viewOf({16}, {8}), 3, from, to);
  ASSERT_EQ(from, 12);
  // Opponent stones on 7 and 8: the player blocks on 1 and decision A is still pending.
  const std::int16_t pending = openingState();
  from = 7;
  Team2Player(viewOf({16, 12}, {8, 7}), 5, from, to);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(openingState(), pending);
  // The next call without a tactic decides on the opponent's latest stone, 3.
  from = 3;
  // Reply 3 selects the line whose one remaining point is 13, which is why the book is finished
  // after this answer. Had the earlier reply 7 been used for the decision, the book would have
  // ended without a point.
  Team2Player(viewOf({16, 12, 1}, {8, 7, 3}), 7, from, to);
  EXPECT_EQ(from, 13);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(openingState(), OpeningFinished);
}

TEST(Team2Player, FirstReplyOnTheInnerRingIsAnsweredByTheSearch) {
  // These first replies have no line in the book. The same call must therefore end the book and
  // still bring an answer from the search.
  for (int reply = 17; reply <= 23; ++reply) {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    Team2Player(BoardView{}, 1, from, to);
    const BoardView view = viewOf({16}, {reply});
    from = static_cast<std::uint8_t>(reply);
    Team2Player(view, 3, from, to);
    EXPECT_TRUE(isLegalAnswer({view, 3, 0, 0}, from, to)) << "reply " << reply;
    EXPECT_EQ(to, 0) << "reply " << reply;
    EXPECT_EQ(openingState(), OpeningFinished) << "reply " << reply;
  }
}

TEST(Team2Player, BookStepPendingInTheMovingPhaseAnswersItsPoint) {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  Team2Player(BoardView{}, 1, from, to);
  from = 1;
  Team2Player(viewOf({16}, {1}), 3, from, to);
  ASSERT_EQ(from, 15);
  // The next book point, 14, comes up only when the moving phase has begun, and no tactic
  // applies: it is answered as `from`, although the opponent holds 14, with `to` left as
  // the opponent's last slide (8 to 1).
  from = 8;
  to = 1;
  Team2Player(viewOf({3, 4, 7, 10, 13, 15, 16, 20, 22}, {1, 2, 5, 6, 9, 11, 12, 14, 21}), 21, from,
              to);
  EXPECT_EQ(from, 14);
  EXPECT_EQ(to, 1);
}

TEST(Team2Player, SlidesIntoAnEmptyPointFromEitherEndOfAJoin) {
  // A stone on 16 slides to an empty 8, and one on 8 to an empty 16.
  const std::pair<Point, Point> slides[] = {{16, 8}, {8, 16}};
  for (const auto& [stone, dest] : slides) {
    team2::loadWorkingBoard(viewOf({stone}, {}));
    std::uint8_t index = 0;
    // Starts as true, so that firstCandidate has to clear it for the next check to pass.
    bool exhausted = true;
    team2::firstCandidate(team2::PlayerSide, FirstMovingMove, dest, index, exhausted);
    ASSERT_FALSE(exhausted) << int{stone} << " to " << int{dest};
    EXPECT_EQ(team2::neighbour(dest, index), stone);
    team2::nextCandidate(team2::PlayerSide, FirstMovingMove, dest, index, exhausted);
    // The single stone gives one candidate, so the next step runs out. The index then falls back
    // to 0, the same value that a placement has, and only the exhausted flag tells the two apart.
    EXPECT_TRUE(exhausted);
    EXPECT_EQ(index, 0);
  }
}

// Every candidate of `side` in generation order, as (stone or placement point, target); each
// is checked to leave the working board as it found it.
std::vector<Answer> candidates(std::uint8_t side, std::int16_t moveNo) {
  // The caller must have loaded the working board already. This copy is the reference for both
  // checks in the loop.
  const BoardView before = workingBoard();
  std::vector<Answer> found;
  const auto ply = static_cast<std::uint8_t>(moveNo);
  for (Point dest = FirstPoint; dest <= LastPoint; ++dest) {
    std::uint8_t index = 0;
    bool exhausted = false;
    // The flag is looked at before the index is read, because an exhausted generator also leaves
    // index 0 and would pass for a placement.
    for (team2::firstCandidate(side, ply, dest, index, exhausted); !exhausted;
         team2::nextCandidate(side, ply, dest, index, exhausted)) {
      const Answer answer =
          index == 0 ? Answer{dest, 0} : Answer{team2::neighbour(dest, index), dest};
      // The expected board is built here by hand and compared after applyCandidate; undoCandidate
      // must then bring back the copy, or later candidates would be generated from a changed
      // board.
      BoardView after = before;
      if (index != 0) {
        after[answer.first] = Empty;
      }
      after[dest] = side;
      team2::applyCandidate(side, dest, index);
      EXPECT_EQ(workingBoard(), after);
      team2::undoCandidate(side, dest, index);
      EXPECT_EQ(workingBoard(), before);
      found.push_back(answer);
    }
  }
  return found;
}

TEST(Team2Search, SlidesComeInTheNeighbourOrderOfEachEmptyPoint) {
  // Empty 10, 12, 16 and 23, every neighbour of them an own stone.
  const BoardView view =
      viewOf({2, 4, 8, 9, 11, 13, 15, 18, 20, 22, 24}, {1, 3, 5, 6, 7, 14, 17, 19, 21});
  team2::loadWorkingBoard(view);
  // Targets come in ascending order and, within one target, the stones in the order of its
  // neighbour row: 9, 11, 2, 18 for target 10. The order matters because the search flips its
  // coins along it.
  const std::vector<Answer> expected{
      {9, 10}, {11, 10}, {2, 10}, {18, 10}, {11, 12}, {13, 12}, {20, 12},
      {4, 12}, {15, 16}, {9, 16}, {8, 16},  {24, 16}, {24, 23}, {22, 23},
  };
  EXPECT_EQ(candidates(team2::PlayerSide, FirstMovingMove), expected);
}

TEST(Team2Search, CandidatesAreExactlyTheLegalMovesOfEitherSide) {
  for (const HandedPosition& position : handedPositions(400, 21)) {
    team2::loadWorkingBoard(position.view);
    const std::vector<Answer> own = candidates(team2::PlayerSide, position.moveNo);
    const std::vector<Answer> legal = legalAnswers(position.view, position.moveNo);
    EXPECT_EQ(std::set<Answer>(own.begin(), own.end()),
              std::set<Answer>(legal.begin(), legal.end()))
        << "move " << position.moveNo;
    // The set comparison hides a repeated candidate, while the sizes show it. A repeat would take
    // part in an extra coin flip and shift the odds.
    EXPECT_EQ(own.size(), legal.size()) << "move " << position.moveNo;

    // The opponent's candidates, seen from its side.
    const std::vector<Answer> other = candidates(team2::OpponentSide, position.moveNo);
    const std::vector<Answer> theirs = legalAnswers(exchangeSides(position.view), position.moveNo);
    EXPECT_EQ(std::set<Answer>(other.begin(), other.end()),
              std::set<Answer>(theirs.begin(), theirs.end()))
        << "move " << position.moveNo;
  }
}

TEST(Team2Search, ChoosesALegalCandidateAndAMillWheneverOneExists) {
  seedRandom(5);
  int mills = 0;
  int blocked = 0;
  for (const HandedPosition& position : handedPositions(3000, 22)) {
    team2::loadWorkingBoard(position.view);
    std::uint8_t dest = 0;
    std::uint8_t index = 0;
    const std::uint8_t value = team2::searchMove(
        1, team2::PlayerSide, static_cast<std::uint8_t>(position.moveNo), dest, index);
    EXPECT_EQ(workingBoard(), position.view);
    const auto legal = legalAnswers(position.view, position.moveNo);
    // With no legal answer the search reports target 0 and index 0. Target 0 is what marks this
    // case, as index 0 alone also belongs to a placement.
    if (legal.empty()) {
      EXPECT_EQ(dest, 0) << "move " << position.moveNo;
      EXPECT_EQ(index, 0) << "move " << position.moveNo;
      ++blocked;
      continue;
    }
    ASSERT_NE(dest, 0) << "move " << position.moveNo;
    const Answer answer =
        index == 0 ? Answer{dest, 0} : Answer{team2::neighbour(dest, index), dest};
    EXPECT_TRUE(isLegalAnswer(position, answer.first, answer.second)) << "move " << position.moveNo;
    const bool millExists = std::any_of(legal.begin(), legal.end(), [&](const Answer& a) {
      return completesMill(position.view, position.moveNo, a);
    });
    // Works in both directions: a mill must be taken when there is one, and the returned value
    // must agree with that.
    EXPECT_EQ(completesMill(position.view, position.moveNo, answer), millExists)
        << "move " << position.moveNo;
    EXPECT_EQ(value, millExists ? team2::PlayerSide : team2::NoMill);
    mills += millExists ? 1 : 0;
  }
  // Guards against positions that never reach the interesting branches, which would let the loop
  // pass without testing them.
  EXPECT_GT(mills, 100);
  EXPECT_GT(blocked, 10);
}

// The coin-flip chain over the candidates' values in generation order: the first is held,
// a mill replaces a held non-mill without a draw, an equal value replaces the held one when
// randomBelow(2) gives 1, and nothing else draws.
std::size_t chainChoice(const std::vector<bool>& mills) {
  // Needs at least one value, since 0 is returned without a look at the list. For plain, plain,
  // mill, plain, mill it draws at the second and the fifth value: the third replaces the held one
  // outright and the fourth is passed over.
  std::size_t held = 0;
  for (std::size_t i = 1; i < mills.size(); ++i) {
    if (mills[i] == mills[held]) {
      if (randomBelow(2) == 1) {
        held = i;
      }
    } else if (mills[i]) {
      held = i;
    }
  }
  return held;
}

TEST(Team2Search, DrawsACoinOnlyBetweenEqualValues) {
  std::uint64_t seed = 100;
  for (const HandedPosition& position : handedPositions(500, 24)) {
    team2::loadWorkingBoard(position.view);
    const std::vector<Answer> order = candidates(team2::PlayerSide, position.moveNo);
    if (order.empty()) {
      continue;
    }
    std::vector<bool> mills;
    for (const Answer& answer : order) {
      mills.push_back(completesMill(position.view, position.moveNo, answer));
    }
    ++seed;
    // The same seed is set twice, once for the chain above and once for the search, so both see
    // the same coins. Candidate generation comes before the first seeding and cannot disturb them.
    seedRandom(seed);
    const Answer expected = order[chainChoice(mills)];
    // The next number after the chain serves as a fingerprint of the generator. If the search drew
    // once too often or too seldom, its own next number would differ, even where the chosen move
    // agrees.
    const int nextDraw = randomBelow(1 << 30);

    seedRandom(seed);
    std::uint8_t dest = 0;
    std::uint8_t index = 0;
    team2::searchMove(1, team2::PlayerSide, static_cast<std::uint8_t>(position.moveNo), dest,
                      index);
    ASSERT_NE(dest, 0) << "move " << position.moveNo;
    const Answer answer =
        index == 0 ? Answer{dest, 0} : Answer{team2::neighbour(dest, index), dest};
    EXPECT_EQ(answer, expected) << "move " << position.moveNo;
    EXPECT_EQ(randomBelow(1 << 30), nextDraw) << "move " << position.moveNo << ": other draws";
  }
}

TEST(Team2Player, AnswersEveryHandedPosition) {
  seedRandom(6);
  for (const HandedPosition& position : handedPositions(3000, 23)) {
    finishOpening();
    std::uint8_t from = position.from;
    std::uint8_t to = position.to;
    Team2Player(position.view, position.moveNo, from, to);
    EXPECT_EQ(workingBoard(), position.view);
    const std::string where = "move " + std::to_string(position.moveNo) + ", answer " +
                              std::to_string(from) + " to " + std::to_string(to);
    // The branches follow the player's own order of precedence in the moving phase: a tactic
    // answers first, even where every own stone is blocked, and only then does the search count.
    if (placingPhase(position.moveNo)) {
      EXPECT_TRUE(isLegalAnswer(position, from, to)) << where;
    } else if (tacticApplies(position.view)) {
      // A tactic names an empty point and leaves `to` alone: a foul.
      EXPECT_EQ(position.view[from], Empty) << where;
      EXPECT_EQ(to, position.to) << where;
    } else if (legalAnswers(position.view, position.moveNo).empty()) {
      // Every own stone is blocked: the other side's answer stays, and it is a foul.
      EXPECT_EQ(from, position.from) << where;
      EXPECT_EQ(to, position.to) << where;
    } else {
      EXPECT_TRUE(isLegalAnswer(position, from, to)) << where;
    }
  }
}

TEST(Team2Player, SecondSideSkipsABookLeftPendingByTheLastGame) {
  // The last game, as the first side: 16, then 15 on a first reply of 1; 14 would be next.
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  Team2Player(BoardView{}, 1, from, to);
  from = 1;
  Team2Player(viewOf({16}, {1}), 3, from, to);
  ASSERT_EQ(from, 15);
  // Confirms that a step is still waiting; without it the check after the next game would prove
  // nothing.
  ASSERT_NE(openingState(), OpeningFinished);
  // This game, as the second side: the search answers, the book stays finished.
  from = 3;
  to = 0;
  Team2Player(viewOf({}, {3}), 2, from, to);
  EXPECT_EQ(openingState(), OpeningFinished);
  EXPECT_EQ(to, 0);
}

TEST(Team2Player, PlayingItselfBothSidesShareTheBook) {
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    seedRandom(seed);
    GameState state;
    while (state.moveNo <= MoveLimit && !state.result.over()) {
      const int side = state.moveNo % 2 == 1 ? 1 : 2;
      // The player sees its own stones as Own, so the board is turned round for side 2. Both sides
      // share from and to, and each call finds there what the other side answered last.
      const BoardView view = side == 1 ? state.board : exchangeSides(state.board);
      Team2Player(view, state.moveNo, state.from, state.to);
      if (state.moveNo == 1) {
        EXPECT_EQ(state.from, 16);
        EXPECT_NE(openingState(), OpeningFinished);
      } else {
        // Side 2's call on move 2 ends the book that side 1 opened, and later calls of either side
        // leave it ended.
        EXPECT_EQ(openingState(), OpeningFinished) << "seed " << seed << ", move " << state.moveNo;
      }
      judgeMove(state, side, state.from, state.to);
      ++state.moveNo;
    }
  }
}

}  // namespace
}  // namespace mill
