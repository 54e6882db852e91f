/*
 * Checks how moves are judged against solved tables, from a single judgement up to whole arena
 * runs. Small games, solved in full at the start, let the analyser be compared move by move with
 * the solver's own list of moves, and the statistics with a count kept separately here. Hand-made
 * records then cover the course of a game, the parsing of record lines and the PGN text. The last
 * tests run the arena itself; those on the full game are skipped when its tables have not been
 * made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "arena/stats/analysis.h"
#include "arena/stats/statistics.h"
#include "arena/stats/summary.h"
#include "arena/stats/summary_json.h"
#include "arena/stats/summary_text.h"
#include "arena/tournament.h"
#include "host/roster.h"
#include "records/game_record.h"
#include "records/record_text.h"
#include "solver/solve.h"
#include "solver/table_file.h"
#include "support/arena_run.h"
#include "support/small_games.h"

namespace mill::arena {
namespace {

using solver::Outcome;
using solver::Value;

// A value is seen from the side to move; a default one is a draw.
constexpr Value Draw{};
constexpr Value win(int plies) {
  return {Outcome::Win, plies};
}
constexpr Value loss(int plies) {
  return {Outcome::Loss, plies};
}

TEST(Judge, SoundKeepsTheValueBlundersLoseIt) {
  struct Case {
    Value before;
    Value after;
    Judgement judgement;
  };
  // Both values count from the position before the move, so a sound move keeps even the plies: win
  // in 5 stays win in 5. A win made longer (5 to 7) is slow and a loss made shorter (8 to 2) is
  // hasty, but neither is a blunder, as the outcome is kept.
  const Case cases[] = {
      {win(5), win(5), Judgement::Sound},      {win(5), win(7), Judgement::Slow},
      {Draw, Draw, Judgement::Sound},          {loss(8), loss(8), Judgement::Sound},
      {loss(8), loss(2), Judgement::Hasty},    {win(5), Draw, Judgement::WinToDraw},
      {win(1), loss(1), Judgement::WinToLoss}, {Draw, loss(9), Judgement::DrawToLoss},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge(c.before, c.after), c.judgement)
        << solver::describe(c.before) << " -> " << solver::describe(c.after);
  }
}

class SmallGames : public ::testing::Test {
 protected:
  // Solved once for all tests of the suite. release() hands the tables over to the raw pointer, so
  // TearDownTestSuite() has to delete them.
  static void SetUpTestSuite() { tables_ = solver::solve(Variant, nullptr).release(); }
  static void TearDownTestSuite() { delete tables_; }

  static constexpr solver::Variant Variant{3, 30};
  static const solver::Solution* tables_;
};
const solver::Solution* SmallGames::tables_ = nullptr;

// Every move of games between players that err judged as the list of moves values them: the
// value before is the best move's, the value after the played move's.
TEST_F(SmallGames, EveryMoveIsJudgedByTheValueOfTheMovePlayed) {
  // The fixed seed gives the same random numbers on each run, so a failing game can be met again
  // under its number.
  std::mt19937 random(7);
  const test::SmallPlayer player = test::legalPlayer(*tables_, random, 4);
  GameAnalyser analyser(*tables_);
  std::map<Judgement, int> seen;
  bool limitReached = false;
  for (int game = 0; game < 300; ++game) {
    const test::SmallGame played = test::playSmallGame(Variant, player, player);
    const std::vector<JudgedMove> judged = analyser.judgeMoves(played.answers);
    ASSERT_EQ(judged.size(), played.answers.size());
    Board board{};
    for (const JudgedMove& move : judged) {
      const auto side = static_cast<std::uint8_t>(move.moveNo % 2 == 1 ? 1 : 2);
      const Answer answer = played.answers[static_cast<std::size_t>(move.moveNo - 1)];
      // Asked before the board below is changed: the list belongs to the position in which the
      // move was chosen.
      const std::vector<solver::MoveValue> moves = tables_->moves(board, move.moveNo);
      ASSERT_FALSE(moves.empty());
      EXPECT_EQ(move.before, moves.front().value) << "game " << game << " move " << move.moveNo;
      const bool placing = move.moveNo <= Variant.placingMoves();
      const auto playedMove = std::find_if(moves.begin(), moves.end(), [&](const auto& m) {
        // A placed stone is told by its point in `from` alone. For a slide `to` must match too,
        // since one stone may have several ways to go, each with its own value.
        return m.from == answer.from && (placing || m.to == answer.to);
      });
      ASSERT_NE(playedMove, moves.end());
      EXPECT_EQ(move.after, playedMove->value) << "game " << game << " move " << move.moveNo;
      EXPECT_EQ(move.judgement, judge(move.before, move.after));
      ++seen[move.judgement];
      if (placing) {
        board[answer.from] = side;
      } else {
        board[answer.from] = Empty;
        board[answer.to] = side;
      }
    }
    limitReached = limitReached || played.answers.size() == Variant.moveLimit;
  }
  // These last checks guard the sample: without a game that ran to the move limit, or with a kind
  // of judgement that never came up, the comparisons above would pass without having tested it.
  EXPECT_TRUE(limitReached);
  for (const Judgement kind : {Judgement::Sound, Judgement::Slow, Judgement::Hasty,
                               Judgement::WinToDraw, Judgement::WinToLoss, Judgement::DrawToLoss}) {
    EXPECT_GT(seen[kind], 0) << judgementName(kind);
  }
}

TEST_F(SmallGames, AFoulLosesAtOnceAndTheMovesAfterTheEndAreNotJudged) {
  GameAnalyser analyser(*tables_);
  const Value start = tables_->value(Board{}, 1);
  // Placing on an occupied point, and on a point off the board.
  for (const std::vector<Answer>& answers :
       {std::vector<Answer>{{1, 0}, {1, 0}, {5, 0}}, std::vector<Answer>{{0, 0}, {2, 0}}}) {
    const std::vector<JudgedMove> judged = analyser.judgeMoves(answers);
    ASSERT_FALSE(judged.empty());
    EXPECT_EQ(judged.back().after, loss(1));
    // The first list fouls on its second answer, placing on point 1 again, so two moves are judged
    // and the 5 is left out. The second fouls at once with point 0, which leaves one.
    EXPECT_EQ(judged.size(), answers[0].from == 0 ? 1U : 2U);
  }
  // A foul spoils only the value after the move; the value before it is still that of the empty
  // board.
  EXPECT_EQ(analyser.judgeMoves(std::vector<Answer>{{0, 0}}).front().before, start);
}

TEST_F(SmallGames, TheRecordKeepsTheChangesAndTheSummaryCountsThem) {
  std::mt19937 random(11);
  const test::SmallPlayer player = test::legalPlayer(*tables_, random, 3);
  GameAnalyser analyser(*tables_);
  Statistics statistics({1, 2});
  // Counted for team 1 alone, straight from the judged moves, to be held against what Statistics
  // makes of the records.
  std::array<std::uint64_t, JudgementKinds> counted{};
  std::uint64_t moves = 0;
  std::uint64_t letGo = 0;
  std::uint64_t comebacks = 0;
  for (int match = 1; match <= 200; ++match) {
    std::array<GameRecord, GamesPerMatch> games;
    for (int game = 0; game < GamesPerMatch; ++game) {
      const test::SmallGame played = test::playSmallGame(Variant, player, player);
      GameRecord& record = games[static_cast<std::size_t>(game)];
      record.match = static_cast<std::uint64_t>(match);
      record.game = game + 1;
      // The teams change sides between the two games of a match, so a side has to be turned into a
      // team game by game: side 1 winning game 2 is a win for team 2.
      record.first = game == 0 ? 1 : 2;
      record.second = game == 0 ? 2 : 1;
      for (const Answer answer : played.answers) {
        record.addAnswer(answer.from, answer.to);
      }
      record.winnerSide = played.winner;
      record.winner = played.winner == 0 ? 0 : played.winner == 1 ? record.first : record.second;
      // The foul is asked about first, because a fouled game that has a winner would otherwise be
      // recorded as ended by a mill.
      record.end = played.fouled        ? GameEnd::Foul
                   : played.winner != 0 ? GameEnd::Mill
                                        : GameEnd::Limit;
      record.foul = played.fouled ? Verdict::PlacedOnStone : Verdict::Accepted;
      // Fills in record.analysis from the answers. It has to come before the record is written as
      // a line or added to the statistics.
      analyser.analyse(record);
      // Whether team 1 stood to win or to lose, before or after any move.
      bool stoodToWin = false;
      bool stoodToLose = false;
      for (const JudgedMove& move : analyser.judgeMoves(played.answers)) {
        const int team = move.moveNo % 2 == 1 ? record.first : record.second;
        if (team == 1) {
          ++counted[static_cast<std::size_t>(move.judgement)];
          ++moves;
        }
        // Both values count: a blunder shows only in the value after the move. They are the
        // mover's, so on team 2's moves a win is turned into a loss for team 1 and the other way
        // round, while a draw stays a draw.
        for (const solver::Value value : {move.before, move.after}) {
          const Outcome own = team == 1                        ? value.outcome
                              : value.outcome == Outcome::Draw ? Outcome::Draw
                              : value.outcome == Outcome::Win  ? Outcome::Loss
                                                               : Outcome::Win;
          stoodToWin = stoodToWin || own == Outcome::Win;
          stoodToLose = stoodToLose || own == Outcome::Loss;
        }
        const auto& changes = record.analysis.changes;
        const bool listed = std::any_of(changes.begin(), changes.end(), [&](const ValueChange& c) {
          return c.moveNo == move.moveNo;
        });
        // The record lists just the moves that changed the value; a move missing from the list was
        // sound.
        EXPECT_EQ(listed, move.after != move.before) << "move " << move.moveNo;
      }
      // The record line gives back the analysis it was written with.
      const std::optional<GameRecord> read = parseRecordLine(recordLine(record));
      ASSERT_TRUE(read.has_value()) << recordLine(record);
      EXPECT_EQ(read->analysis, record.analysis) << recordLine(record);
      // A draw counts as a win let go too, since its winner is 0. No game can add to both counts,
      // as one needs team 1 to have won and the other that it has not.
      letGo += stoodToWin && record.winner != 1 ? 1 : 0;
      comebacks += stoodToLose && record.winner == 1 ? 1 : 0;
    }
    statistics.addMatch(games[0], games[1]);
  }
  const TeamStats& team = statistics.team(1);
  // 200 matches of two games, with team 1 playing in both.
  EXPECT_EQ(team.judgedGames, 400U);
  EXPECT_EQ(team.judgedMoves, moves);
  EXPECT_EQ(team.judgements, counted);
  EXPECT_EQ(team.winsLetGo, letGo);
  EXPECT_EQ(team.wonFromLost, comebacks);
  EXPECT_GT(letGo, 0U);
  EXPECT_GT(comebacks, 0U);
  // Accuracy is the share of the judged moves that fall under the judgement numbered 0: 300 of 400
  // would give 0.75.
  EXPECT_NEAR(team.accuracy(), static_cast<double>(counted[0]) / static_cast<double>(moves), 1e-12);

  const Summary summary = summarize(statistics, {});
  ASSERT_EQ(summary.accuracyRanking.size(), 2U);
  EXPECT_GE(statistics.team(summary.accuracyRanking[0]).accuracy(),
            statistics.team(summary.accuracyRanking[1]).accuracy());
  EXPECT_NE(summaryText(summary).find("Ranking by Elo and by accuracy"), std::string::npos);
  EXPECT_NE(summaryJson(summary).find("\"blundersPerHundredMoves\": {\"win-to-draw\""),
            std::string::npos);
}

TEST(CourseOfAGame, WhoStoodToWinOrLoseFollowsTheChanges) {
  GameRecord record;
  for (const auto& [from, to] : {std::pair{1, 0}, {9, 0}, {2, 0}, {10, 0}, {5, 0}}) {
    record.addAnswer(static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to));
  }
  // Side 1 starts won, throws it away on move 3 (to a loss), side 2 throws it back on
  // move 4 and side 1 wins.
  record.analysis = GameAnalysis{true, win(9), {{3, win(7), loss(6)}, {4, win(5), loss(2)}}};
  // The numbers fit together move by move. Win in 9 at the start has become win in 7 when side 1
  // moves again on move 3; its loss in 6 is side 2's win in 5 on move 4; and side 2's loss in 2
  // leaves side 1 a win in 1 on move 5. Entry 0 of the result stands for no side.
  const std::array<SideCourse, 3> sides = sideCourses(record);
  EXPECT_EQ(sides[1].moves, 3U);
  EXPECT_EQ(sides[2].moves, 2U);
  EXPECT_EQ(sides[1].judged[static_cast<std::size_t>(Judgement::WinToLoss)], 1U);
  // Moves 1 and 5, which have no entry among the changes.
  EXPECT_EQ(sides[1].judged[static_cast<std::size_t>(Judgement::Sound)], 2U);
  EXPECT_EQ(sides[2].judged[static_cast<std::size_t>(Judgement::WinToLoss)], 1U);
  EXPECT_TRUE(sides[1].heldWin && sides[1].heldLoss);
  // Side 2 never has a start value of its own: it held the loss as the mirror of side 1's win in
  // 9, and the win after move 3.
  EXPECT_TRUE(sides[2].heldWin && sides[2].heldLoss);
  // With the first three moves an opening, side 1's blunder on move 3 is nobody's, and
  // side 1 stood to lose only from where the players took over.
  record.openingMoves = 3;
  const std::array<SideCourse, 3> opened = sideCourses(record);
  // Only moves 4 and 5 are left to the players, one for each side.
  EXPECT_EQ(opened[1].moves, 1U);
  EXPECT_EQ(opened[2].moves, 1U);
  EXPECT_EQ(opened[1].judged[static_cast<std::size_t>(Judgement::WinToLoss)], 0U);
  EXPECT_EQ(opened[2].judged[static_cast<std::size_t>(Judgement::WinToLoss)], 1U);
  // The loss comes from the position the opening left, the win from side 2's blunder on move 4.
  EXPECT_TRUE(opened[1].heldWin && opened[1].heldLoss);
  record.openingMoves = 0;
  record.analysis.changes.clear();
  const std::array<SideCourse, 3> kept = sideCourses(record);
  // Without changes the start value holds to the end, so side 1 stood to win throughout and side 2
  // to lose.
  EXPECT_TRUE(kept[1].heldWin && !kept[1].heldLoss);
  EXPECT_TRUE(kept[2].heldLoss && !kept[2].heldWin);
}

TEST(RecordLines, AnAnalysisThatIsNotOneIsNoRecord) {
  // The object is left open here; each tail below adds its fields and the closing brace.
  const std::string head =
      "{\"match\": 1, \"game\": 1, \"first\": 1, \"second\": 2, \"moves\": "
      "[[1,0],[9,0],[2,0],[10,0],[3,0]], \"winner\": 1, \"end\": \"mill\"";
  struct Case {
    const char* tail;
    bool record;
  };
  // The two fields come together or not at all. Each change is a triple led by its move number,
  // which must lie within the five moves played and go upwards: 6 and 0 are refused, and so is 4
  // before 3. A start value that is text or out of range, or a change with only two numbers, also
  // costs the whole record.
  const Case cases[] = {
      {"}", true},
      {", \"startValue\": 15, \"valueChanges\": []}", true},
      {", \"startValue\": 15, \"valueChanges\": [[3,5,-4],[4,5,9]]}", true},
      {", \"startValue\": 15}", false},
      {", \"valueChanges\": []}", false},
      {", \"startValue\": \"win\", \"valueChanges\": []}", false},
      {", \"startValue\": 500, \"valueChanges\": []}", false},
      {", \"startValue\": 15, \"valueChanges\": [[6,5,-4]]}", false},
      {", \"startValue\": 15, \"valueChanges\": [[4,5,9],[3,5,-4]]}", false},
      {", \"startValue\": 15, \"valueChanges\": [[3,5]]}", false},
      {", \"startValue\": 15, \"valueChanges\": [[0,5,4]]}", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseRecordLine(head + c.tail).has_value(), c.record) << c.tail;
  }
}

TEST(Pgn, TheValuesStandAtTheMovesThatChangedThem) {
  GameRecord record;
  record.first = 1;
  record.second = 2;
  for (const int point : {1, 9, 2, 10, 3}) {
    record.addAnswer(static_cast<std::uint8_t>(point), 0);
  }
  record.end = GameEnd::Mill;
  record.winner = 1;
  record.winnerSide = 1;
  // Written before the analysis is set, so the only brace in the text is the one that tells how
  // the game ended.
  const std::string plain = pgnGame(record);
  record.analysis = GameAnalysis{true, win(9), {{2, loss(8), loss(4)}}};
  const std::string judged = pgnGame(record);
  EXPECT_EQ(plain.find('{'), plain.find("{mill}"));
  // The start value stands ahead of move 1, and the change directly behind the move that made it:
  // b6 is move 2, the second side's first. Win in 9 for one side is loss in 8 for the other a move
  // later.
  EXPECT_NE(judged.find("{win in 9 for the first side} 1. a7 b6 {loss in 8 -> loss in 4} 2. a4"),
            std::string::npos)
      << judged;
}

namespace fs = std::filesystem;

class ArenaRuns : public test::ArenaRun {
 protected:
  ArenaRuns() : ArenaRun("arena_analysis") {}

  static bool fullTables() {
    // A default Variant is the full game, looked for in the folder the arena uses when no --tables
    // is given.
    return solver::tablesPresent(solver::defaultTablesFolder(), solver::Variant{});
  }
};

TEST_F(ArenaRuns, WithoutTablesNothingIsPlayedAndTheMessageSaysHowToMakeThem) {
  const std::string records = path("records.jsonl");
  const std::string tables = path("no-tables");
  // Two separate needs for tables: judging the games, and a perfect player among the teams.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--analyse", "--matches", "1", "--tables", tables, "--records",
                                 records},
        std::vector<std::string>{"--teams", "1,perfect", "--matches", "1", "--tables", tables,
                                 "--records", records}}) {
    EXPECT_EQ(run(arguments), ExitBadInput) << arguments[0];
    EXPECT_NE(err_.find("make them with mill-solve --tables " + tables), std::string::npos) << err_;
    EXPECT_NE(err_.find("--solve"), std::string::npos) << err_;
    EXPECT_EQ(out_, "");
    // The refusal comes before anything is created, so neither a started record file nor an empty
    // tables folder is left behind.
    EXPECT_FALSE(fs::exists(records));
    EXPECT_FALSE(fs::exists(tables));
  }
}

// On the full game, where its tables have been made: the perfect player wins every game it
// stands to win, and the analysis finds no blunder in its moves.
TEST_F(ArenaRuns, ThePerfectPlayerThrowsNothingAwayInTheFullGame) {
  if (!fullTables()) {
    GTEST_SKIP() << "no tables of the full game (mill-solve makes them)";
  }
  ASSERT_EQ(run({"--teams", "perfect,1,6", "--matches", "10", "--seed", "5", "--analyse",
                 "--records", path("records.jsonl")}),
            ExitDone)
      << err_;
  int judged = 0;
  for (const std::string& line : lines(read(path("records.jsonl")))) {
    const std::optional<GameRecord> record = parseRecordLine(line);
    if (!record) {
      continue;  // the run's line
    }
    ASSERT_TRUE(record->analysis.judged) << line;
    const int perfectSide = record->first == PerfectTeam    ? 1
                            : record->second == PerfectTeam ? 2
                                                            : 0;
    // Games between teams 1 and 6 are in the file too, but say nothing about the perfect player.
    if (perfectSide == 0) {
      continue;
    }
    ++judged;
    const std::array<SideCourse, 3> sides = sideCourses(*record);
    const SideCourse& perfect = sides[static_cast<std::size_t>(perfectSide)];
    // Stricter than finding no blunder: slow wins and hasty losses would fail here as well.
    EXPECT_EQ(perfect.judged[static_cast<std::size_t>(Judgement::Sound)], perfect.moves) << line;
    // This includes a win that came only through the opponent's mistake in the middle of the game.
    if (perfect.heldWin) {
      EXPECT_EQ(record->winnerSide, perfectSide) << line;
    }
  }
  // The perfect player meets two opponents, in 10 matches each, of two games: 2 * 10 * 2 = 40.
  EXPECT_EQ(judged, 40);
  EXPECT_NE(out_.find("Ranking by Elo and by accuracy"), std::string::npos);
}

// A judged run cut short goes on judging when resumed, and a run that was not judged is
// judged whole, the games read back too, when resumed with --analyse.
TEST_F(ArenaRuns, AResumedRunIsJudgedAsTheRunPlayedWhole) {
  if (!fullTables()) {
    GTEST_SKIP() << "no tables of the full game (mill-solve makes them)";
  }
  const std::vector<std::string> plan{"--teams", "1,5", "--matches", "6", "--seed", "3"};
  ASSERT_EQ(run(test::with(plan, {"--analyse", "--records", path("whole.jsonl")})), ExitDone);
  ASSERT_EQ(run(test::with(plan, {"--records", path("plain.jsonl")})), ExitDone);
  const std::string whole = read(path("whole.jsonl"));
  // The run line and the first match.
  const auto cut = [](const std::string& text) {
    std::size_t end = 0;
    // Three lines with two games to a match. After each round `end` is just past a newline, so the
    // text kept ends with a complete line.
    for (int line = 0; line < 1 + GamesPerMatch; ++line) {
      end = text.find('\n', end) + 1;
    }
    return text.substr(0, end);
  };
  write(path("judged.jsonl"), cut(whole));
  write(path("unjudged.jsonl"), cut(read(path("plain.jsonl"))));
  const auto judgedPart = [](const std::string& out) {
    return out.substr(out.find("Play against perfect play"));
  };
  // Neither the plan nor --analyse is repeated: teams, matches, seed and judging have to come from
  // the file itself for the result to equal the whole run's.
  ASSERT_EQ(run({"--resume", path("judged.jsonl")}), ExitDone) << err_;
  EXPECT_EQ(read(path("judged.jsonl")), whole);
  const std::string judged = judgedPart(out_);
  // Here --analyse is needed, as the file comes from a run without it. The first match was read
  // back unjudged, so equal text shows that it was judged afterwards.
  ASSERT_EQ(run({"--resume", path("unjudged.jsonl"), "--analyse"}), ExitDone) << err_;
  EXPECT_EQ(judgedPart(out_), judged);
}

}  // namespace
}  // namespace mill::arena
