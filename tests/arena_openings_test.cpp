/*
 * Checks how the moves that open a game are read, refused, drawn from a seed and replayed, from
 * one line of text up to whole tournament runs. The plain tests call the parser and the planning
 * functions directly. The fixture's tests put an openings file in a test folder, run the arena on
 * it and compare its messages, records, PGN and summary. A placement is held as its point's number
 * and 0, so d6 is {16, 0}; a slide has both points. Recorded games are also replayed through the
 * referee, which must reach the same end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "arena/plan/openings.h"
#include "arena/plan/schedule.h"
#include "arena/tournament.h"
#include "records/game_record.h"
#include "records/record_text.h"
#include "rules/board_display.h"
#include "rules/referee.h"
#include "support/arena_run.h"
#include "support/child_process.h"

namespace mill::arena {
namespace {

namespace fs = std::filesystem;

// Eighteen placements without a mill: side 1 on a7 a1 g1 g7 b4 d2 f4 d6 c5, side 2 on a4 d1
// g4 d7 b6 b2 f2 f6 c3; c4, d3, e3, e4, e5 and d5 stay empty.
const std::string Placed = "a7 a4 a1 d1 g1 g4 g7 d7 b4 b6 d2 b2 f4 f2 d6 f6 c5 c3";

// Takes ints so that the tables below can use plain numbers. The casts narrow to one byte, so a
// value above 255 would wrap without an error.
Opening moves(std::initializer_list<std::pair<int, int>> list) {
  Opening opening;
  for (const auto& [from, to] : list) {
    opening.push_back({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to)});
  }
  return opening;
}

// The line as the records write it.
std::string lineText(const Opening& line) {
  // The line is wrapped as the only one of an Openings, so index 0 of "lines" is the line itself.
  // The text can be read back by parseOpeningLine, which the test of random openings relies on.
  return jsonLine(openingsJson({{line}, {}, 0})["lines"][0]);
}

TEST(OpeningLine, IsReadInPointNamesOrAsTheRecordsWriteIt) {
  struct Case {
    std::string text;
    Opening expected;
  };
  // Names and numbers must meet: d6 is 16, d5 is 24, a7 is 1, d7 is 8 and g7 is 7. Move numbers, a
  // trailing carriage return and whatever follows # are skipped; a line with nothing else gives an
  // empty opening, not an error.
  const Case cases[] = {
      {"d6 d5", moves({{16, 0}, {24, 0}})},
      {"[[10,0], [23,0]]\r", moves({{10, 0}, {23, 0}})},
      // A placement keeps the byte a record has for its `to`.
      {"  [[10,5]]  # from a record", moves({{10, 5}})},
      {"1. a7 d7 2. g7\t# as the PGN writes it", moves({{1, 0}, {8, 0}, {7, 0}})},
      {Placed + " c5-c4",
       [] {
         // Eighteen placements end the placing, so move 19 is a slide, and it is side 1's turn:
         // c5-c4 becomes {17, 18}.
         auto line = std::get<Opening>(parseOpeningLine(Placed));
         line.push_back({17, 18});
         return line;
       }()},
      {"", {}},
      {"   # nothing but a comment", {}},
  };
  for (const Case& c : cases) {
    const auto line = parseOpeningLine(c.text);
    // The text after << is built only when the assertion fails, so std::get<std::string> does not
    // throw for a line that was read.
    ASSERT_TRUE(std::holds_alternative<Opening>(line))
        << c.text << ": " << std::get<std::string>(line);
    EXPECT_EQ(std::get<Opening>(line), c.expected) << c.text;
  }
  EXPECT_EQ(std::get<Opening>(parseOpeningLine(Placed)).size(), 18U);
}

TEST(OpeningLine, IsRefusedWithTheMoveAndWhyForAFoulAMillOrAnUnreadableMove) {
  std::string eighty = "[";
  // Repeats one point MoveLimit times. The second [1,0] would already land on a stone, yet the
  // expected message is about the length, so the length has to be checked before the moves are
  // played.
  for (int k = 0; k < MoveLimit; ++k) {
    eighty += k == 0 ? "[1,0]" : ",[1,0]";
  }
  eighty += "]";
  struct Case {
    std::string text;
    std::string message;
  };
  // Sides alternate from side 1, so in a7 b6 a4 b4 a1 the moves 1, 3 and 5 are side 1's and fill
  // the line a7, a4, a1. Move 19 after Placed is side 1's too, which is why c3, a stone of side 2,
  // cannot be slid. Messages are compared whole, so their wording and move numbers are fixed here.
  const Case cases[] = {
      {"d6 d6", "move 2 (d6): d6 holds a stone already"},
      {"a7 b6 a4 b4 a1", "move 5 (a1) closes a mill, which would end the game"},
      {"d6-d5", "move 1 places a stone: write one point, not 'd6-d5'"},
      {Placed + " c5", "move 19 slides a stone: write it as from-to, not 'c5'"},
      {Placed + " c3-c4", "move 19 (c3-c4): c3 holds no stone of side 1"},
      {Placed + " b4-b6", "move 19 (b4-b6): b6 is not empty"},
      {Placed + " c5-e3", "move 19 (c5-e3): c5 and e3 are not joined"},
      {"d6 z9", "'z9' is not a move (a point as a7 or d6, a slide as d6-d5)"},
      {"d6 d6-", "'d6-' is not a move (a point as a7 or d6, a slide as d6-d5)"},
      {"[[0,0]]", "move 1 (0): 0 is not a point (1 to 24)"},
      {"[[1,0]", "not moves as the records write them, [[10,0],[23,0]]"},
      {"[[1,0],[2]]", "move 2 is not a pair of bytes [from,to]"},
      {"[[256,0]]", "move 1 is not a pair of bytes [from,to]"},
      {eighty, "a line of 80 moves leaves the players no move (at most 79)"},
  };
  for (const Case& c : cases) {
    const auto line = parseOpeningLine(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(line)) << c.text;
    EXPECT_EQ(std::get<std::string>(line), c.message) << c.text;
  }
}

TEST(RandomOpenings, AreQuietLegalPlacementsOfTheirLengthDrawnFromTheSeed) {
  for (int count = 1; count <= MaxRandomPlacements; ++count) {
    Openings random;
    random.randomPlacements = count;
    // Counts the different lines among 50 rounds. Fifty even draws from 24 points give about 21
    // different ones, so 15 leaves room; two placements already have 24 * 23 = 552 orders, hence
    // the higher bound of 40.
    std::set<std::string> seen;
    for (std::uint64_t round = 0; round < 50; ++round) {
      const Opening line = openingOfRound(random, 9, round);
      ASSERT_EQ(line.size(), static_cast<std::size_t>(count));
      // Accepted as a line of a file is: legal and closing no mill.
      const auto read = parseOpeningLine(lineText(line));
      ASSERT_TRUE(std::holds_alternative<Opening>(read)) << std::get<std::string>(read);
      // Asking again for the same seed and round must give the same line, so a draw may not depend
      // on the calls made before it.
      EXPECT_EQ(line, openingOfRound(random, 9, round));
      seen.insert(lineText(line));
    }
    // One placement has only 24 lines.
    EXPECT_GT(seen.size(), count == 1 ? 15U : 40U) << count;
    // With one placement, two seeds agree by chance about once in 24, so a changed way of drawing
    // can fail here without being wrong; seeds 9 and 10 are simply a pair that differs.
    EXPECT_NE(openingOfRound(random, 9, 0), openingOfRound(random, 10, 0)) << count;
  }
}

TEST(OpeningLines, EveryPairingPlaysThemInTheFilesOrderOrInOneDrawnFromTheSeed) {
  RunPlan plan;
  // Two teams that also play themselves make three pairings: 2 against 3, 2 against 2 and 3
  // against 3. Nine matches of each are 27 in all.
  plan.teams = {2, 3};
  plan.self = true;
  plan.matchesPerPairing = 9;
  plan.seed = 4;
  plan.openings.lines = {moves({{1, 0}}), moves({{2, 0}}), moves({{3, 0}, {4, 0}})};
  const std::vector<Pairing> all = pairings(plan);
  ASSERT_EQ(all.size(), 3U);
  for (std::uint64_t match = 1; match <= totalMatches(plan); ++match) {
    // Matches count from 1 and a round holds one match of each pairing, so (match - 1) / 3 is the
    // round. Matches 4 to 6 are round 1 and take the second line; match 10 is round 3 and starts
    // again with the first.
    EXPECT_EQ(openingOfMatch(plan, all, match), plan.openings.lines[(match - 1) / 3 % 3]) << match;
  }
  plan.openings.order = OpeningOrder::Random;
  std::vector<Opening> picked;
  // Thirty rounds go up to match 90, past the 27 of the plan, to have enough draws for every line
  // to turn up.
  for (std::uint64_t round = 0; round < 30; ++round) {
    picked.push_back(openingOfMatch(plan, all, round * 3 + 1));
    // These are the first and the last pairing of one round: a random order is drawn per round,
    // not per match.
    EXPECT_EQ(openingOfMatch(plan, all, round * 3 + 3), picked.back());
  }
  for (const Opening& line : plan.openings.lines) {
    EXPECT_NE(std::find(picked.begin(), picked.end(), line), picked.end());
  }
  // What the file's order would give for the same rounds. Without this comparison, a run that
  // ignored OpeningOrder::Random would pass both checks above.
  std::vector<Opening> inTurn;
  for (std::size_t round = 0; round < picked.size(); ++round) {
    inTurn.push_back(plan.openings.lines[round % 3]);
  }
  EXPECT_NE(picked, inTurn);
}

class ArenaOpenings : public test::ArenaRun {
 protected:
  ArenaOpenings() : ArenaRun("arena_openings_") {}
  // Hides the base's write, which takes a full path. The call has to name ArenaRun, or it would
  // find this method again and never return.
  void write(const std::string& name, const std::string& text) const {
    ArenaRun::write(path(name), text);
  }
  std::string quoted(const std::string& name) const {
    std::string text(1, '\'');
    text += path(name);
    text += '\'';
    return text;
  }
};

// Teams 2 and 3 keep their books from game to game: a game that started from what the last
// game left would not be the same on another thread.
const std::vector<std::string> BookRun{"--teams", "2,3",    "--self", "--matches",
                                       "12",      "--seed", "77"};

using test::with;

TEST_F(ArenaOpenings, BadOpeningsAreRefusedBeforeAnyGameNamingTheFileAndTheLine) {
  // Comments and blank lines count towards the line number in a message: the bad line here is
  // number 4.
  write("bad.txt", "# two lines\n\nd6 d5\nd6 d6\n");
  write("none.txt", "# nothing\n\n");
  write("good.txt", "d6 d5\n");
  write("controls.txt", "d6 \x1b[2J\x1b]0;owned\x07\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--openings", path("bad.txt")},
       quoted("bad.txt") + " line 4: move 2 (d6): d6 holds a stone already"},
      {{"--openings", path("none.txt")}, quoted("none.txt") + " holds no opening line"},
      {{"--openings", path("missing.txt")},
       "the openings file " + quoted("missing.txt") + " does not exist"},
      {{"--random-openings", "9"}, "--random-openings wants a whole number from 1 to 8, not '9'"},
      {{"--random-openings", "0"}, "--random-openings wants a whole number from 1 to 8, not '0'"},
      {{"--openings", path("good.txt"), "--random-openings", "2"},
       "--openings and --random-openings both choose the openings; leave out one"},
      {{"--openings-order", "random"},
       "--openings-order orders the lines of --openings FILE, which is missing"},
      {{"--openings", path("good.txt"), "--openings-order", "shuffled"},
       "--openings-order wants file or random, not 'shuffled'"},
      // What a file brings is shown, never obeyed by the terminal.
      {{"--openings", path("controls.txt")},
       quoted("controls.txt") +
           " line 1: '\\x1b[2J\\x1b]0;owned\\x07' is not a move (a point as a7 or d6, a slide as "
           "d6-d5)"},
      {{"--openings", directory_.string()},
       "the openings file '" + directory_.string() + "' is a folder, not a file"},
  };
  for (const Case& c : cases) {
    // Records are asked for in each case so that the absence of r.jsonl shows that the refusal
    // came before any output was opened.
    EXPECT_EQ(run(with(with(BookRun, {"--records", path("r.jsonl")}), c.arguments)), ExitBadInput)
        << c.message;
    EXPECT_EQ(err_, "mill-arena: " + c.message + "\n");
    EXPECT_EQ(out_, "");
    EXPECT_FALSE(fs::exists(path("r.jsonl"))) << c.message;
  }
}

// A stream that never ends is refused at the bound, not read until the machine has no memory
// left; a byte-order mark before the first move is passed over.
TEST_F(ArenaOpenings, AnOpeningsFileIsReadWithinItsBound) {
  const std::string tooLarge =
      "is larger than the " + std::to_string(MostOpeningsBytes) + " bytes such a file may have";
  // The built program runs as a child process, because an endless read inside the test could not
  // be stopped at a deadline and the second case needs a real standard input.
  const std::string program = MILL_ARENA_PROGRAM;
  // The two streams test different things: /dev/zero never sends a newline, so the bound must hold
  // within a single line, while yes sends short, complete lines without end. A pipeline's status
  // is that of its last command, so the shell hands on the arena's exit code.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } const cases[] = {
      {{program, "--teams", "1,2", "--matches", "2", "--seed", "1", "--openings", "/dev/zero"},
       "the openings file '/dev/zero' " + tooLarge},
      {{"/bin/sh", "-c",
        "yes d6 | exec '" + program + "' --teams 1,2 --matches 2 --seed 1 --openings /dev/stdin"},
       "the openings file '/dev/stdin' " + tooLarge},
  };
  for (const Case& c : cases) {
    const test::ChildRun child =
        test::runWithin(c.arguments, std::chrono::seconds(10), directory_.string());
    ASSERT_TRUE(child.finished) << c.message << ": still reading at the deadline";
    EXPECT_EQ(child.status, ExitBadInput) << child.err;
    EXPECT_EQ(child.err, "mill-arena: " + c.message + "\n");
  }
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows: the d and 6 of the first move would become part of \xbf.
  write("marked.txt",
        "\xef\xbb\xbf"
        "d6 d5\n");
  ASSERT_EQ(run(with(BookRun, {"--openings", path("marked.txt"), "--records", path("r.jsonl")})),
            ExitDone)
      << err_;
  EXPECT_NE(read(path("r.jsonl")).find("\"lines\": [[[16, 0], [24, 0]]]"), std::string::npos)
      << read(path("r.jsonl"));
}

// Replays a game through the referee: every answer but an ending foul accepted, and the
// game ends as the record says.
void expectRefereeAgrees(const GameRecord& record, const std::string& line) {
  // Only judgeMove changes the board and the result in this state, so each verdict builds on the
  // moves before it. A failed ASSERT leaves just this function; the calling test goes on with the
  // next record.
  GameState state;
  resetBoard(state.board);
  for (int k = 0; k < record.moveCount; ++k) {
    ASSERT_FALSE(state.result.over()) << "the game went on after it ended: " << line;
    // The referee counts moves from 1 while k counts from 0, so an even k is a move of side 1.
    state.moveNo = static_cast<std::int16_t>(k + 1);
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    const Verdict verdict = judgeMove(state, k % 2 == 0 ? 1 : 2, answer.from, answer.to);
    EXPECT_EQ(verdict, record.end == GameEnd::Foul && k + 1 == record.moveCount ? record.foul
                                                                                : Verdict::Accepted)
        << line;
  }
  EXPECT_EQ(state.result.winningSide, record.winnerSide) << line;
  // Holds both ways: a mill in the replay needs one in the record, and the reverse. Other endings
  // are compared through the winner, and a foul also through its verdict above.
  EXPECT_EQ(state.result.ending == Ending::Mill, record.end == GameEnd::Mill) << line;
}

TEST_F(ArenaOpenings, EveryGameStartsWithItsLineAndBothGamesOfAMatchWithTheSame) {
  // The lines of the file below as numbers, there written in three notations. Their lengths 2, 3
  // and 4 differ, so the recorded opening length alone tells which line was played.
  const std::vector<Opening> book{moves({{16, 0}, {24, 0}}), moves({{10, 0}, {23, 0}, {1, 0}}),
                                  moves({{1, 0}, {8, 0}, {7, 0}, {9, 0}})};
  write("book.txt",
        "d6 d5\n# a comment between lines\n[[10,0],[23,0],[1,0]]\n\n1. a7 d7 2. g7 b6\n");
  ASSERT_EQ(run(with(BookRun, {"--openings", path("book.txt"), "--records", path("r.jsonl"),
                               "--pgn", path("r.pgn")})),
            ExitDone)
      << err_;
  EXPECT_NE(out_.find("\nOpenings: each match starts both its games with one of 3 lines, in the "
                      "file's order\n\n"),
            std::string::npos)
      << out_;
  const std::vector<std::string> all = lines(read(path("r.jsonl")));
  // One line for the run itself, then the games of 3 pairings with 12 matches each, 36 matches.
  ASSERT_EQ(all.size(), 1 + 36U * GamesPerMatch);
  std::set<int> lengths;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::optional<GameRecord> record = parseRecordLine(all[i]);
    ASSERT_TRUE(record) << all[i];
    // Three pairings: the k-th match of each plays line k, in turn.
    const Opening& line = book[(record->match - 1) / 3 % book.size()];
    ASSERT_EQ(record->openingMoves, static_cast<int>(line.size())) << all[i];
    // Strictly more moves than the opening has: the players must have made at least one of their
    // own.
    ASSERT_GT(record->moveCount, record->openingMoves) << all[i];
    for (std::size_t k = 0; k < line.size(); ++k) {
      EXPECT_EQ(record->answers[k], (Answer{line[k].from, line[k].to})) << all[i];
    }
    expectRefereeAgrees(*record, all[i]);
    lengths.insert(record->openingMoves);
  }
  EXPECT_EQ(lengths, (std::set<int>{2, 3, 4}));
  const std::string pgn = read(path("r.pgn"));
  // The tag with the length is the last one before the blank line, and the game text starts with
  // the book's second line, b4 e5 a7.
  EXPECT_NE(pgn.find("\"]\n[OpeningMoves \"3\"]\n\n1. b4 e5 2. a7 "), std::string::npos);
  std::size_t tags = 0;
  for (std::size_t at = pgn.find("[OpeningMoves "); at != std::string::npos;
       at = pgn.find("[OpeningMoves ", at + 1)) {
    ++tags;
  }
  EXPECT_EQ(tags, all.size() - 1);
}

// The lines go into the run's first line: a resumed run goes on with them, whatever has
// become of the file since, and the shards of a run agree on them.
TEST_F(ArenaOpenings, ARunIsTheSameWhateverTheThreadsResumedOrInShards) {
  write("book.txt", "d6 d5\nb4 e5 a7\nc5\n");
  for (const std::vector<std::string>& openings :
       {std::vector<std::string>{"--openings", path("book.txt")},
        {"--openings", path("book.txt"), "--openings-order", "random"},
        {"--random-openings", "2"},
        {"--random-openings", "5"}}) {
    const std::string what = openings.back();
    const std::vector<std::string> whole = with(BookRun, openings);
    // The run on one thread is the reference that the other ways of running must match byte for
    // byte.
    ASSERT_EQ(run(with(whole, {"--threads", "1", "--records", path("one.jsonl"), "--json",
                               path("one.json")})),
              ExitDone)
        << err_;
    // The first line of the output is left out, since the rest is what has to equal the output of
    // the merge below.
    const std::string summary = out_.substr(out_.find('\n') + 1);
    const std::string records = read(path("one.jsonl"));
    ASSERT_EQ(run(with(whole, {"--threads", "7", "--records", path("many.jsonl")})), ExitDone);
    EXPECT_EQ(read(path("many.jsonl")), records) << what;

    const std::vector<std::string> all = lines(records);
    // The run's line and 21 games are ten whole matches and the first game of the eleventh, so the
    // resume starts in the middle of a match.
    std::string cut = all[0] + "\n";
    for (std::size_t i = 1; i <= 21; ++i) {
      cut += all[i] + "\n";
    }
    write("cut.jsonl", cut);
    // The resumed run gets only the records and a thread count. With the file changed under it, it
    // can match only by taking the openings from the records. The old text is put back afterwards
    // because the shards read the file again.
    write("book.txt", "a7 d7\n");
    ASSERT_EQ(run({"--resume", path("cut.jsonl"), "--threads", "3"}), ExitDone) << err_;
    EXPECT_EQ(read(path("cut.jsonl")), records) << what;
    write("book.txt", "d6 d5\nb4 e5 a7\nc5\n");

    for (const char* shard : {"1/2", "2/2"}) {
      ASSERT_EQ(
          run(with(whole, {"--shard", shard, "--records", path(std::string("s") + shard[0])})),
          ExitDone)
          << err_;
    }
    // The shards are given in reverse, so the merged records may not depend on the order of the
    // arguments.
    ASSERT_EQ(run({"merge", path("s2"), path("s1"), "--records", path("merged.jsonl"), "--json",
                   path("merged.json")}),
              ExitDone)
        << err_;
    EXPECT_EQ(read(path("merged.jsonl")), records) << what;
    EXPECT_EQ(out_, summary) << what;
    EXPECT_EQ(read(path("merged.json")), read(path("one.json"))) << what;
  }
  // Each pass of the loop overwrites one.json, so this is the last one's, with five random
  // placements.
  EXPECT_NE(read(path("one.json")).find("\"openings\": {\"random\": 5}"), std::string::npos);
}

// Records read back (to resume or to merge) are checked game by game against the run's
// openings, not only where a resume replays its first and last match.
TEST_F(ArenaOpenings, RecordsWhoseOpeningIsNotTheRunsAreNotResumed) {
  write("book.txt", "d6 d5\nb4 e5 a7\n");
  ASSERT_EQ(run(with(BookRun, {"--openings", path("book.txt"), "--records", path("r.jsonl")})),
            ExitDone)
      << err_;
  const std::vector<std::string> all = lines(read(path("r.jsonl")));
  // Match 4, game 2: the second round's line, b4 e5 a7.
  const std::string& game = all[8];
  ASSERT_NE(game.find(R"("moves": [[10,0],[23,0],[1,0],)"), std::string::npos) << game;
  ASSERT_NE(game.find(R"(, "opening": 3})"), std::string::npos) << game;
  const auto replaced = [&](std::string_view what, std::string_view by) {
    const std::size_t at = game.find(what);
    std::string text(game, 0, at);
    text.append(by);
    text.append(game, at + what.size());
    return text;
  };
  // The first change touches only the second byte of a placement, the second only the opening's
  // length; the moves still name the same points in both.
  for (const std::string& changed :
       {replaced("[10,0]", "[10,1]"), replaced(R"(, "opening": 3})", "}")}) {
    std::string records;
    for (std::size_t i = 0; i < all.size(); ++i) {
      records += i == 8 ? changed : all[i];
      records += '\n';
    }
    write("changed.jsonl", records);
    EXPECT_EQ(run({"--resume", path("changed.jsonl")}), ExitBadInput) << changed;
    std::string message = "mill-arena: ";
    message += quoted("changed.jsonl");
    message += " line 9: not game 2 of match 4 of this run; it cannot be resumed\n";
    EXPECT_EQ(err_, message);
    // A refused resume must leave the records as they were.
    EXPECT_EQ(read(path("changed.jsonl")), records);
  }
}

TEST(GameRecordOpening, IsKeptOnlyWhenThereWasOneAndNeverBeyondTheMoves) {
  // Has no closing brace, so that each case can add its own ending.
  const std::string base =
      R"({"match": 1, "game": 1, "first": 2, "second": 3, "moves": [[16,0],[24,0],[1,0]], )"
      R"("winner": 3, "end": "foul", "foul": "placed-on-stone")";
  const std::optional<GameRecord> plain = parseRecordLine(base + "}");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->openingMoves, 0);
  // A length of 0 means no opening and is not written, so a record without the field comes back
  // unchanged.
  EXPECT_EQ(recordLine(*plain), base + "}\n");
  const std::optional<GameRecord> opened = parseRecordLine(base + R"(, "opening": 2})");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->openingMoves, 2);
  EXPECT_EQ(recordLine(*opened), base + ", \"opening\": 2}\n");
  // Refused are a 0, which a record expresses by leaving the field out, a 4 in a game of three
  // moves, and a number written as text.
  for (const char* bad : {R"(, "opening": 0})", R"(, "opening": 4})", R"(, "opening": "2"})"}) {
    EXPECT_FALSE(parseRecordLine(base + bad)) << bad;
  }
}

}  // namespace
}  // namespace mill::arena
