/*
 * Plays the perfect player on solved small variants and checks it against the solver's tables.
 * Each parameterised test gets one solution from SetUp, seats players that all read it, and lets
 * playSmallGame run whole games whose answers are then judged, counted or compared. Choices
 * between equal moves depend on the random generator, so seedRandom comes before each whole game.
 * The last test calls move() directly on views set up by hand to see which bytes it writes.
 */
#include "players/perfect.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "arena/stats/analysis.h"
#include "platform/random.h"
#include "solver/solve.h"
#include "support/small_games.h"

namespace mill {
namespace {

using solver::Outcome;

class PerfectPlayerGames : public ::testing::TestWithParam<solver::Variant> {
 protected:
  void SetUp() override { tables_ = solver::solve(GetParam(), nullptr); }

  // The perfect player seated through the player contract.
  test::SmallPlayer perfect() {
    // The fixture owns the players and the closure holds a raw pointer. That pointer stays good
    // when the vector grows, as the player itself does not move, but the closure must not be
    // called after the fixture is gone.
    players_.push_back(std::make_unique<PerfectPlayer>(tables_));
    PerfectPlayer* player = players_.back().get();
    return [player](const BoardView& view, int moveNo, std::uint8_t& from, std::uint8_t& to) {
      EXPECT_EQ(player->move(view, static_cast<std::int16_t>(moveNo), from, to), Failure::None);
    };
  }

  std::shared_ptr<const solver::Solution> tables_;
  std::vector<std::unique_ptr<PerfectPlayer>> players_;
};

// Against players that err, from either side: every move of the perfect player is sound, a
// won position is always won, and a game that was not lost for it is never lost.
TEST_P(PerfectPlayerGames, NeverBlundersWinsWhatItCanAndLosesNothingItNeedNot) {
  const solver::Variant variant = GetParam();
  arena::GameAnalyser analyser(*tables_);
  std::mt19937 random(3);
  const test::SmallPlayer opponents[] = {test::legalPlayer(*tables_, random),
                                         test::legalPlayer(*tables_, random, 2), perfect()};
  int wonFromWon = 0;
  for (int game = 0; game < 120; ++game) {
    seedRandom(static_cast<std::uint64_t>(game));
    const int side = game % 2 == 0 ? 1 : 2;
    // The opponent changes every two games, the side every game: games 0 and 1 meet opponent 0
    // from side 1 and side 2, games 2 and 3 opponent 1, and game 6 is back at opponent 0.
    const test::SmallPlayer& opponent = opponents[game / 2 % std::size(opponents)];
    const test::SmallPlayer me = perfect();
    const test::SmallGame played = side == 1 ? test::playSmallGame(variant, me, opponent)
                                             : test::playSmallGame(variant, opponent, me);
    bool heldWin = false;
    bool heldLoss = false;
    for (const arena::JudgedMove& move : analyser.judgeMoves(played.answers)) {
      const bool mine = (move.moveNo % 2 == 1 ? 1 : 2) == side;
      const Outcome before = move.before.outcome;
      // Values are seen from the side to move, so a Loss before the opponent's move is a win held
      // by the perfect player.
      heldWin = heldWin || (mine ? before == Outcome::Win : before == Outcome::Loss);
      heldLoss = heldLoss || (mine ? before == Outcome::Loss : before == Outcome::Win);
      if (mine) {
        EXPECT_EQ(move.judgement, arena::Judgement::Sound)
            << "game " << game << " move " << move.moveNo << ": " << solver::describe(move.before)
            << " -> " << solver::describe(move.after);
      }
    }
    // A foul may end a game only in the perfect player's favour.
    EXPECT_FALSE(played.fouled && played.winner != side) << "game " << game;
    if (heldWin) {
      EXPECT_EQ(played.winner, side) << "game " << game;
      ++wonFromWon;
    } else if (!heldLoss) {
      // 3 - side is the other side; a draw, winner 0, passes.
      EXPECT_NE(played.winner, 3 - side) << "game " << game;
    }
  }
  // Without a single won position the check above would have tested nothing.
  EXPECT_GT(wonFromWon, 0);
}

TEST_P(PerfectPlayerGames, AgainstItselfTheGameEndsAsTheEmptyBoardIsWorth) {
  const solver::Value start = tables_->value(Board{}, 1);
  const test::SmallPlayer first = perfect();
  const test::SmallPlayer second = perfect();
  for (std::uint64_t seed = 0; seed < 10; ++seed) {
    seedRandom(seed);
    const test::SmallGame played = test::playSmallGame(GetParam(), first, second);
    // The value is the first side's: Win expects winner 1, Loss winner 2, Draw 0.
    const int expected = start.outcome == Outcome::Win ? 1 : start.outcome == Outcome::Loss ? 2 : 0;
    EXPECT_EQ(played.winner, expected) << "seed " << seed;
    if (start.outcome != Outcome::Draw) {
      // Both sides play perfectly, so a decided game must last exactly as many plies as the tables
      // say.
      EXPECT_EQ(static_cast<int>(played.answers.size()), start.plies) << "seed " << seed;
    }
  }
}

TEST_P(PerfectPlayerGames, TheGeneratorPicksAmongEqualMovesSoASeedRepeatsTheGame) {
  const test::SmallPlayer first = perfect();
  const test::SmallPlayer second = perfect();
  std::set<std::vector<std::pair<int, int>>> games;
  for (std::uint64_t seed = 0; seed < 8; ++seed) {
    std::vector<std::pair<int, int>> moves[2];
    // The same two players play both rounds, so anything they carried over from one game into
    // their choices would make the lists differ.
    for (auto& game : moves) {
      seedRandom(seed);
      for (const Answer answer : test::playSmallGame(GetParam(), first, second).answers) {
        game.emplace_back(answer.from, answer.to);
      }
    }
    EXPECT_EQ(moves[0], moves[1]) << "seed " << seed;
    games.insert(moves[0]);
  }
  EXPECT_GT(games.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(SmallVariants, PerfectPlayerGames,
                         ::testing::Values(solver::Variant{3, 30}, solver::Variant{4, 20}),
                         [](const auto& info) {
                           // Gives names such as 3stones30moves; GoogleTest needs them unique and
                           // without spaces or punctuation.
                           return std::to_string(info.param.stones) + "stones" +
                                  std::to_string(info.param.moveLimit) + "moves";
                         });

// What the player writes: a placement only `from`, a slide both bytes; the view is its own
// whichever side it plays.
TEST(PerfectPlayer, AnswersThroughTheSharedBytesFromItsOwnView) {
  const solver::Variant variant{3, 30};
  const std::shared_ptr<const solver::Solution> tables = solver::solve(variant, nullptr);
  PerfectPlayer player(tables);
  // Own stones on 1 and 2: placing on 3 completes the line, whichever side is to move.
  BoardView view{};
  view[1] = Own;
  view[2] = Own;
  view[9] = Opponent;
  view[10] = Opponent;
  // Move 5 is side 1's and move 6 side 2's; the extra stone on 13 gives the opponent the three
  // stones it has placed by move 6.
  for (const int moveNo : {5, 6}) {
    if (moveNo == 6) {
      view[13] = Opponent;
    }
    // Neither 77 nor 99 is a point, so a byte left alone can be told from a written one.
    std::uint8_t from = 77;
    std::uint8_t to = 99;
    player.move(view, static_cast<std::int16_t>(moveNo), from, to);
    EXPECT_EQ(from, 3) << "move " << moveNo;
    EXPECT_EQ(to, 99) << "move " << moveNo;
  }
  // Sliding: own stones on 1, 2 and 4; 4 to 3 closes the line at once.
  BoardView sliding{};
  for (const int point : {1, 2, 4}) {
    sliding[point] = Own;
  }
  for (const int point : {9, 10, 12}) {
    sliding[point] = Opponent;
  }
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  // With three stones each, six placements are done and move 7 is the first slide.
  player.move(sliding, 7, from, to);
  EXPECT_EQ(from, 4);
  EXPECT_EQ(to, 3);
}

}  // namespace
}  // namespace mill
