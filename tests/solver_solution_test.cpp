// The tables of small games against plain minimax that carries the move number in its state,
// over every position at every move number.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <map>
#include <random>
#include <string>

#include "solver/geometry.h"
#include "solver/index.h"
#include "solver/solution.h"
#include "solver/solve.h"

namespace mill::solver {
namespace {

Mask bitAt(int bit) {
  return Mask{1} << bit;
}

// Calls visit(set) for every set of `size` points outside `taken`.
template <typename Visit>
void eachSet(int size, Mask taken, Visit&& visit) {
  auto recurse = [&](auto&& self, int from, int left, Mask set) -> void {
    if (left == 0) {
      visit(set);
      return;
    }
    for (int bit = from; bit < Points; ++bit) {
      if ((taken & bitAt(bit)) == 0) {
        self(self, bit + 1, left - 1, set | bitAt(bit));
      }
    }
  };
  recurse(recurse, 0, size, 0);
}

// Plain minimax by move number, from the last move that counts back to the first: the side
// to move wins at once by closing a mill, loses at once when it cannot slide, and after the
// move limit nothing counts. A value's plies say on which move from now the game ends.
class Minimax {
 public:
  explicit Minimax(const Variant& variant)
      : variant_(variant), room_(binomial(Points - variant.stones, variant.stones)) {
    for (int a = 0; a < Points; ++a) {
      for (int b = 0; b < Points; ++b) {
        if (adjacent(a + 1, b + 1)) {
          joined_[static_cast<std::size_t>(a)].push_back(b);
        }
      }
    }
    for (const MillLine& line : MillLines) {
      const Mask mask = bitAt(line[0] - 1) | bitAt(line[1] - 1) | bitAt(line[2] - 1);
      for (const Point point : line) {
        linesThrough_[point - 1U].push_back(mask);
      }
    }
    const Geometry& g = geometry();
    eachSet(variant.stones, 0, [&](Mask own) {
      if (!g.hasMill(own)) {
        eachSet(variant.stones, own, [&](Mask opp) {
          if (!g.hasMill(opp)) {
            positions_.push_back({own, opp});
          }
        });
      }
    });
    std::vector<std::int8_t> next(binomial(Points, variant.stones) * room_);
    for (int moveNo = variant.moveLimit; moveNo > variant.placingMoves(); --moveNo) {
      std::vector<std::int8_t> here(next.size());
      eachPosition(
          [&](Mask own, Mask opp) { here[slot(own, opp)] = packed(slidingValue(own, opp, next)); });
      sliding_.push_back(here);
      next = std::move(here);
    }
  }

  // The value at a sliding move.
  Value sliding(Mask own, Mask opp, int moveNo) const {
    if (moveNo > variant_.moveLimit) {
      return {};
    }
    return unpacked(
        sliding_[static_cast<std::size_t>(variant_.moveLimit - moveNo)][slot(own, opp)]);
  }

  // The value at a placing move, every placement tried.
  Value placing(Mask own, Mask opp, int moveNo) {
    if (moveNo > variant_.placingMoves()) {
      return sliding(own, opp, moveNo);
    }
    auto& memo = placingMemo_[static_cast<std::size_t>(moveNo)];
    const int ownSize = std::popcount(own);
    if (memo.empty()) {
      memo.assign(binomial(Points, ownSize) * binomial(Points - ownSize, std::popcount(opp)),
                  Unknown);
    }
    std::int8_t& known =
        memo[rankWithin(own, AllPoints) * binomial(Points - ownSize, std::popcount(opp)) +
             rankWithin(opp, AllPoints & ~own)];
    if (known != Unknown) {
      return unpacked(known);
    }
    const Geometry& g = geometry();
    Value best{Outcome::Loss, 0};
    for (int bit = 0; bit < Points; ++bit) {
      if (((own | opp) & bitAt(bit)) != 0) {
        continue;
      }
      const Mask after = own | bitAt(bit);
      const Value v =
          g.hasMill(after) ? Value{Outcome::Win, 1} : before(placing(opp, after, moveNo + 1));
      best = better(v, best) ? v : best;
    }
    known = packed(best);
    placingSeen_.push_back({own, opp, moveNo, best});
    return best;
  }

  struct Placing {
    Mask own;
    Mask opp;
    int moveNo;
    Value value;
  };
  const std::vector<Placing>& placingSeen() const { return placingSeen_; }

  template <typename Visit>
  void eachPosition(Visit&& visit) const {
    for (const Position& p : positions_) {
      visit(p.own, p.opp);
    }
  }

 private:
  std::size_t slot(Mask own, Mask opp) const {
    return static_cast<std::size_t>(rankWithin(own, AllPoints)) * room_ +
           rankWithin(opp, AllPoints & ~own);
  }

  // Values kept small so that a whole move's table stays in the cache: plies, negative for
  // a loss.
  static std::int8_t packed(Value v) {
    const int plies = v.outcome == Outcome::Loss ? -v.plies : v.plies;
    return static_cast<std::int8_t>(v.outcome == Outcome::Draw ? 0 : plies);
  }
  static Value unpacked(std::int8_t code) {
    if (code == 0) {
      return {};
    }
    return code > 0 ? Value{Outcome::Win, code} : Value{Outcome::Loss, -code};
  }

  Value slidingValue(Mask own, Mask opp, const std::vector<std::int8_t>& next) const {
    const Mask empty = AllPoints & ~(own | opp);
    bool canSlide = false;
    Value best{Outcome::Loss, 0};
    for (int from = 0; from < Points; ++from) {
      if ((own & bitAt(from)) == 0) {
        continue;
      }
      for (const int to : joined_[static_cast<std::size_t>(from)]) {
        if ((empty & bitAt(to)) == 0) {
          continue;
        }
        canSlide = true;
        const Mask after = own ^ bitAt(from) ^ bitAt(to);
        bool mill = false;
        for (const Mask line : linesThrough_[static_cast<std::size_t>(to)]) {
          mill = mill || (after & line) == line;
        }
        const Value v = mill ? Value{Outcome::Win, 1} : before(unpacked(next[slot(opp, after)]));
        best = better(v, best) ? v : best;
      }
    }
    return canSlide ? best : Value{Outcome::Loss, 1};
  }

  struct Position {
    Mask own;
    Mask opp;
  };

  Variant variant_;
  std::size_t room_;
  std::vector<Position> positions_;
  std::array<std::vector<int>, Points> joined_;
  std::array<std::vector<Mask>, Points> linesThrough_;
  std::vector<std::vector<std::int8_t>> sliding_;  // by moves after the current one to the limit
  static constexpr std::int8_t Unknown = 127;
  // By move number, then by the ranks of the two sets.
  std::array<std::vector<std::int8_t>, Points + 1> placingMemo_;
  std::vector<Placing> placingSeen_;
};

class SmallGame : public ::testing::TestWithParam<Variant> {};

// The moves from a position: each legal move once, best first, the best worth the position.
void checkMoves(const Solution& solution, Mask own, Mask opp, int moveNo, Value value) {
  const std::vector<MoveValue> moves = solution.moves(own, opp, moveNo);
  std::size_t legal = 0;
  const Mask empty = AllPoints & ~(own | opp);
  if (moveNo > solution.variant().moveLimit) {
    legal = 0;
  } else if (moveNo <= solution.variant().placingMoves()) {
    legal = static_cast<std::size_t>(std::popcount(empty));
  } else {
    for (int from = 1; from <= Points; ++from) {
      for (int to = 1; to <= Points; ++to) {
        legal += (own & pointBit(from)) != 0 && (empty & pointBit(to)) != 0 && adjacent(from, to);
      }
    }
  }
  ASSERT_EQ(moves.size(), legal) << "move " << moveNo << std::hex << " own " << own;
  for (std::size_t i = 1; i < moves.size(); ++i) {
    EXPECT_FALSE(better(moves[i].value, moves[i - 1].value)) << "move " << moveNo;
  }
  if (!moves.empty()) {
    EXPECT_EQ(moves.front().value, value) << "move " << moveNo << std::hex << " own " << own;
  }
}

TEST_P(SmallGame, EveryPositionAtEveryMoveNumberAgreesWithMinimax) {
  const Variant variant = GetParam();
  const std::unique_ptr<Solution> solution = solve(variant, nullptr);
  Minimax minimax(variant);
  std::uint64_t compared = 0;
  for (int moveNo = variant.placingMoves() + 1; moveNo <= variant.moveLimit + 1; ++moveNo) {
    minimax.eachPosition([&](Mask own, Mask opp) {
      const Value expected = minimax.sliding(own, opp, moveNo);
      const Value found = solution->value(own, opp, moveNo);
      ASSERT_EQ(found, expected) << "move " << moveNo << std::hex << " own " << own << " opp "
                                 << opp << ": " << describe(found) << ", minimax "
                                 << describe(expected);
      // The moves of one position in a hundred.
      if (++compared % 101 == 0) {
        checkMoves(*solution, own, opp, moveNo, expected);
      }
    });
  }
  EXPECT_GT(compared, 0U);
  minimax.placing(0, 0, 1);
  for (const auto& [own, opp, moveNo, expected] : minimax.placingSeen()) {
    const Value found = solution->value(own, opp, moveNo);
    ASSERT_EQ(found, expected) << "move " << moveNo << std::hex << " own " << own << " opp " << opp
                               << ": " << describe(found) << ", minimax " << describe(expected);
    if (++compared % 11 == 0) {
      checkMoves(*solution, own, opp, moveNo, expected);
    }
  }
}

// Three stones a side: a limit five moves into the sliding phase (a move of the first side),
// and one two moves in (of the second side).
INSTANTIATE_TEST_SUITE_P(Limits, SmallGame, ::testing::Values(Variant{3, 11}, Variant{3, 8}),
                         [](const auto& info) {
                           return "Stones" + std::to_string(info.param.stones) + "Limit" +
                                  std::to_string(info.param.moveLimit);
                         });

// Plain minimax over every placement down to the first sliding move, whose values it takes
// from the tables.
Value placementSearch(const Solution& solution, Mask own, Mask opp, int moveNo) {
  if (moveNo > solution.variant().placingMoves()) {
    return solution.value(own, opp, moveNo);
  }
  const Geometry& g = geometry();
  Value best{Outcome::Loss, 0};
  for (int bit = 0; bit < Points; ++bit) {
    if (((own | opp) & bitAt(bit)) == 0) {
      const Mask after = own | bitAt(bit);
      const Value v = g.hasMill(after) ? Value{Outcome::Win, 1}
                                       : before(placementSearch(solution, opp, after, moveNo + 1));
      best = better(v, best) ? v : best;
    }
  }
  return best;
}

// With four stones a side a player can threaten two lines at once while placing, which three
// stones cannot; positions from random placements, with a count of each kind of threat.
TEST(Placements, OpenLinesOfEitherSideAgreeWithPlainMinimax) {
  const Variant variant{4, 10};
  const std::unique_ptr<Solution> solution = solve(variant, nullptr);
  const Geometry& g = geometry();
  std::mt19937 random(4);
  // Positions where the side to move closes a line at once, must block one, cannot block
  // two, or neither side has an open line.
  std::array<int, 4> kinds{};
  for (int trial = 0; trial < 400; ++trial) {
    const int moveNo = 5 + trial % 4;
    Mask sides[2] = {0, 0};
    bool mill = false;
    for (int n = 1; n < moveNo && !mill; ++n) {
      Mask& mine = sides[(n - 1) % 2];
      Mask bit;
      do {
        bit = bitAt(static_cast<int>(random() % Points));
      } while (((sides[0] | sides[1]) & bit) != 0);
      mine |= bit;
      mill = g.hasMill(mine);
    }
    if (mill) {
      continue;
    }
    const Mask own = sides[(moveNo - 1) % 2];
    const Mask opp = sides[moveNo % 2];
    const Mask empty = AllPoints & ~(own | opp);
    const int threats = std::popcount(g.completions(opp, empty));
    if (g.completions(own, empty) != 0) {
      ++kinds[0];
    } else {
      ++kinds[threats == 0 ? 3 : std::min(threats, 2)];
    }
    const Value expected = placementSearch(*solution, own, opp, moveNo);
    ASSERT_EQ(solution->value(own, opp, moveNo), expected)
        << "move " << moveNo << std::hex << " own " << own << " opp " << opp;
  }
  for (const int count : kinds) {
    EXPECT_GT(count, 10);
  }
}

TEST(Values, OrderAndCodes) {
  const Value win1{Outcome::Win, 1};
  const Value win5{Outcome::Win, 5};
  const Value draw{};
  const Value loss2{Outcome::Loss, 2};
  const Value loss9{Outcome::Loss, 9};
  const Value ordered[] = {win1, win5, draw, loss9, loss2};
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    EXPECT_EQ(decodeValue(encodeValue(ordered[i])), ordered[i]) << describe(ordered[i]);
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      EXPECT_EQ(better(ordered[i], ordered[j]), i < j) << i << " " << j;
    }
  }
  EXPECT_EQ(before(win5), (Value{Outcome::Loss, 6}));
  EXPECT_EQ(before(loss2), (Value{Outcome::Win, 3}));
  EXPECT_EQ(before(draw), draw);
}

TEST(Positions, OnlyThoseThatCanAriseAtTheirMoveNumberAreValued) {
  const Variant small{3, 8};
  const std::unique_ptr<Solution> solution = solve(small, nullptr);
  struct Case {
    std::vector<int> first;
    std::vector<int> second;
    int moveNo;
    const char* problem;  // "" when the position can arise
  };
  const Case cases[] = {
      {{}, {}, 1, ""},
      {{1}, {}, 2, ""},
      {{1}, {}, 1, "do not match move 1"},
      {{1, 9}, {8}, 4, ""},
      {{1}, {8, 16}, 4, "do not match move 4"},
      {{1, 2, 3}, {8, 16}, 6, "there is a mill"},
      {{1, 2, 10}, {8, 16, 5}, 7, ""},
      {{1, 2, 10}, {8, 16, 5}, 9, ""},
      {{1, 2, 10}, {8, 16, 5}, 10, "must be 1 to 9"},
      {{1, 2, 10}, {8, 16, 5}, 0, "must be 1 to 9"},
  };
  for (const Case& c : cases) {
    Board board;
    for (const int point : c.first) {
      board[point] = 1;
    }
    for (const int point : c.second) {
      board[point] = 2;
    }
    const std::string problem = solution->positionProblem(board, c.moveNo);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "") << "move " << c.moveNo;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos)
          << "move " << c.moveNo << ": " << problem;
    }
  }
  // After the last move that counts nothing is won or lost, and nothing can be moved.
  Board board;
  for (const int point : {1, 2, 10}) {
    board[point] = 1;
  }
  for (const int point : {8, 16, 5}) {
    board[point] = 2;
  }
  EXPECT_EQ(solution->value(board, 9), Value{});
  EXPECT_TRUE(solution->moves(board, 9).empty());
  EXPECT_FALSE(solution->moves(board, 8).empty());
}

// What a progress display is told: each stage's count ends at the items it announced, and a
// phase's shares only grow and stay within the phase.
class Recorder : public Progress {
 public:
  void stage(std::string_view phase, int, int, std::uint64_t items, std::string_view) override {
    close();
    phase_ = phase;
    items_ = items;
    restart();
  }
  void share(double before, double part) override {
    EXPECT_GE(before, reached_[phase_] - 1e-9) << phase_;
    EXPECT_LE(before + part, 1 + 1e-9) << phase_;
    reached_[phase_] = before + part;
  }
  void close() {
    if (!phase_.empty()) {
      EXPECT_EQ(done(), items_) << phase_ << " stage " << ++stages_;
    }
  }

 private:
  std::string phase_;
  std::uint64_t items_ = 0;
  int stages_ = 0;
  std::map<std::string, double> reached_;
};

TEST(Progress, EveryStageCountsUpToItsItemsAndSharesOnlyGrow) {
  Recorder recorder;
  const std::unique_ptr<Solution> solution = solve(Variant{3, 11}, &recorder);
  EXPECT_EQ(verify(*solution, &recorder).disagreements, 0U);
  recorder.close();
}

}  // namespace
}  // namespace mill::solver
