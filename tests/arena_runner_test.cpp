/*
 * Plays whole tournaments through the arena's command line, through playMatches and as a separate
 * process, and checks that what they write depends on the seed and the plan, not on threads,
 * shards or interruptions. Many tests first play a reference run and then compare other files with
 * it byte for byte. The command-line tests read out_ and err_, which hold the text of the latest
 * run, so anything needed later is copied before the next one. The runner tests give playMatches a
 * sink of their own and compare the matches taken, the matches counted and the last match
 * reported.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "arena/plan/run_teams.h"
#include "arena/plan/schedule.h"
#include "arena/run/batch_output.h"
#include "arena/run/runner.h"
#include "arena/run/signals.h"
#include "arena/signature.h"
#include "arena/stats/summary.h"
#include "arena/stats/summary_text.h"
#include "arena/tournament.h"
#include "external/command.h"
#include "host/roster.h"
#include "platform/random.h"
#include "records/json.h"
#include "rules/board_display.h"
#include "rules/referee.h"
#include "support/arena_run.h"

// POSIX leaves this declaration to the program. It has to stand outside the namespace, or it would
// name a different variable.
extern char** environ;

namespace mill::arena {
namespace {

namespace fs = std::filesystem;

class Arena : public test::ArenaRun {
 protected:
  Arena() : ArenaRun("arena_test_") {}
};

// Every computer player there is, with each against itself too, so that one team is enough.
const std::vector<std::string> SmallRun{"--self", "--matches", "6", "--seed", "20240601"};

using test::with;

TEST_F(Arena, ASeedGivesTheSameRecordsWithOneThreadAndWithMany) {
  ASSERT_EQ(run(with(SmallRun, {"--threads", "1", "--records", path("one.jsonl"), "--pgn",
                                path("one.pgn"), "--json", path("one.json")})),
            ExitDone)
      << err_;
  // The first line of the output names the number of threads, so it is cut off before summaries
  // are compared.
  const std::string oneSummary = out_.substr(out_.find('\n') + 1);
  ASSERT_EQ(run(with(SmallRun, {"--threads", "7", "--records", path("many.jsonl"), "--pgn",
                                path("many.pgn"), "--json", path("many.json")})),
            ExitDone)
      << err_;
  const std::string manySummary = out_.substr(out_.find('\n') + 1);
  const std::string records = read(path("one.jsonl"));
  // Two empty files would also compare equal.
  EXPECT_FALSE(records.empty());
  EXPECT_EQ(records, read(path("many.jsonl")));
  EXPECT_EQ(read(path("one.pgn")), read(path("many.pgn")));
  EXPECT_EQ(read(path("one.json")), read(path("many.json")));
  EXPECT_EQ(oneSummary, manySummary);
  EXPECT_FALSE(fs::exists(path("one.json.part")));

  // Into a pipe, which is written in turn rather than in place, the same bytes.
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  std::string piped;
  // Opening a pipe by name waits until its other end is opened too, so the reading needs a thread
  // of its own, started before the run.
  std::thread reader([&] { piped = read(path("pipe")); });
  EXPECT_EQ(run(with(SmallRun,
                     {"--threads", "7", "--records", path("pipe"), "--pgn", path("piped.pgn")})),
            ExitDone)
      << err_;
  // The thread fills piped, so it has to be finished before the comparison. Its read ends when the
  // run closes the pipe.
  reader.join();
  EXPECT_EQ(piped, records);
  EXPECT_EQ(read(path("piped.pgn")), read(path("one.pgn")));

  // Without this, a run that ignored its seed would pass everything above.
  ASSERT_EQ(run(with({"--self", "--matches", "6", "--seed", "20240602"},
                     {"--records", path("other.jsonl")})),
            ExitDone);
  EXPECT_NE(read(path("other.jsonl")), records) << "another seed plays other games";
}

// An alpha so small that 1 / alpha overflows still gives finite bounds, written whole in the
// summary and its JSON, and settings that read back as given.
TEST_F(Arena, ATinyAlphaGivesFiniteBoundsInEveryOutput) {
  ASSERT_EQ(run({"--teams", "1,5", "--matches", "3", "--seed", "7", "--sprt",
                 "elo0=0,elo1=5,alpha=1e-320", "--json", path("s.json")}),
            ExitDone)
      << err_;
  EXPECT_NE(out_.find("Sequential test on the matches, elo0=0,elo1=5,alpha=1e-320,beta=0.05,"
                      "model=normalized:\n"),
            std::string::npos)
      << out_;
  // The bound is ln((1 - beta) / alpha). With beta 0.05, ln 0.95 is -0.051 and 320 times ln 10 is
  // 736.827, which gives 736.776. Dividing before taking the logarithm would give infinity in a
  // double, so the two logarithms have to be taken apart.
  EXPECT_NE(out_.find(" or below and H1 at +736.776 or above\n"), std::string::npos) << out_;
  const std::optional<Json> summary = parseJson(read(path("s.json")));
  ASSERT_TRUE(summary);
  EXPECT_NEAR(summary->at("sprt").at("upper").get<double>(), 736.776, 1e-3);
}

// Teams 1 and 5 differ by far more than 10 Elo: the test says so long before the most
// matches the run may have, at the same match whatever the threads, and the run ends
// normally with the records of exactly the matches the test took.
TEST_F(Arena, ASequentialTestStopsTheRunAtItsVerdict) {
  const std::vector<std::string> tested{"--teams", "1,5", "--matches", "100000",
                                        "--seed",  "7",   "--sprt",    "elo0=0,elo1=10"};
  ASSERT_EQ(run(with(tested, {"--threads", "1", "--records", path("one.jsonl")})), ExitDone)
      << err_;
  const std::string oneSummary = out_.substr(out_.find('\n') + 1);
  ASSERT_EQ(run(with(tested, {"--threads", "5", "--records", path("many.jsonl"), "--json",
                              path("s.json")})),
            ExitDone)
      << err_;
  EXPECT_EQ(out_.substr(out_.find('\n') + 1), oneSummary);
  EXPECT_EQ(read(path("one.jsonl")), read(path("many.jsonl")));
  EXPECT_NE(oneSummary.find("(stopped: the sequential test decided)"), std::string::npos);
  EXPECT_NE(oneSummary.find("H1 accepted: team1 is stronger by at least 10 normalised Elo"),
            std::string::npos)
      << oneSummary;

  const std::optional<Json> summary = parseJson(read(path("s.json")));
  ASSERT_TRUE(summary);
  const Json& sprt = summary->at("sprt");
  const Json& test = sprt.at("pairings").at(0);
  EXPECT_EQ(test.at("verdict"), "H1");
  // The last match can carry the ratio past the bound, so it is at least the bound and need not
  // equal it.
  EXPECT_GE(test.at("llr").get<double>(), sprt.at("upper").get<double>());
  EXPECT_TRUE(sprt.at("stoppedRun").get<bool>());
  const auto matches = test.at("matches").get<std::uint64_t>();
  EXPECT_EQ(summary->at("matches").get<std::uint64_t>(), matches);
  EXPECT_LT(matches, 100000U);
  // The run line and two games per match.
  const std::string records = read(path("one.jsonl"));
  EXPECT_EQ(lines(records).size(), 1 + 2 * matches);

  // The records carry the test: cut short and resumed, the run stops where it stopped whole;
  // resumed when it has its verdict, it plays nothing more.
  std::size_t cut = 0;
  // Steps over 21 line ends, those of the run line and of ten matches, and leaves cut just behind
  // the last. The run must have at least ten matches: past the last line find returns npos, and
  // adding 1 wraps that to 0.
  for (int line = 0; line < 1 + 2 * 10; ++line) {
    cut = records.find('\n', cut) + 1;
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // resume opens it.
  std::ofstream(path("cut.jsonl"), std::ios::binary) << records.substr(0, cut);
  // Only the file is named: teams, seed and test settings come from its first line.
  ASSERT_EQ(run({"--resume", path("cut.jsonl")}), ExitDone) << err_;
  EXPECT_EQ(out_.substr(out_.find('\n') + 1), oneSummary);
  EXPECT_EQ(read(path("cut.jsonl")), records);
  ASSERT_EQ(run({"--resume", path("cut.jsonl")}), ExitDone) << err_;
  EXPECT_EQ(out_.substr(out_.find('\n') + 1), oneSummary);
  EXPECT_EQ(read(path("cut.jsonl")), records);
}

// A test of two teams whose games repeat says so before the run, and the summary after it;
// openings, or a team that draws random numbers, make the games differ and leave both out.
TEST_F(Arena, ATestOfTeamsWhoseGamesRepeatSaysSoAtItsStart) {
  struct Case {
    std::vector<std::string> arguments;
    bool repeats;
  };
  const std::vector<std::string> tested{"--matches",     "30",        "--seed", "3", "--sprt",
                                        "elo0=0,elo1=5", "--threads", "2"};
  const Case cases[] = {
      {with(tested, {"--teams", "4,5"}), true},
      {with(tested, {"--teams", "4,5", "--random-openings", "2"}), false},
      {with(tested, {"--teams", "1,6"}), false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.arguments), ExitDone) << err_;
    const std::vector<std::string> printed = lines(out_);
    ASSERT_GE(printed.size(), 2u);
    // The warning has to be the second line, straight after the header and so ahead of any result.
    const bool probed = printed[1].starts_with(
        "mill-arena: team4 and team5 played the same games in 3 matches from different seeds: "
        "a test of them counts one match over and over; openings make them differ");
    EXPECT_EQ(probed, c.repeats) << out_;
    // The sentence in the summary is expected in just the cases that give the warning at the
    // start.
    EXPECT_EQ(out_.find("matches were the same two games") != std::string::npos, c.repeats) << out_;
  }
}

// The line a run starts with names a gauntlet's team once, and its opponents without it.
TEST_F(Arena, TheHeaderNamesTheGauntletsOpponents) {
  const std::vector<std::string> gauntlet{"--gauntlet", "2", "--teams",   "1,2,3", "--matches", "1",
                                          "--seed",     "5", "--threads", "1"};
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {gauntlet,
       "mill-arena: seed 5, gauntlet of team 2 team2 against teams 1 team1, 3 team3, 1 "
       "matches per pairing, 1 threads"},
      {with(gauntlet, {"--self"}),
       "mill-arena: seed 5, gauntlet of team 2 team2 against teams 1 team1, 3 team3 and each "
       "against itself, 1 matches per pairing, 1 threads"},
  };
  for (const auto& [arguments, header] : cases) {
    ASSERT_EQ(run(arguments), ExitDone) << err_;
    EXPECT_EQ(lines(out_).front(), header);
  }
}

TEST(Shards, CoverEveryMatchOnceInOrder) {
  struct Case {
    std::uint64_t total;
    std::uint64_t count;
  };
  // Ten in three tests an uneven split, ten in ten gives one match to each shard, and the last
  // case has numbers large enough to show arithmetic done in fewer than 64 bits.
  for (const Case& c : {Case{10, 3}, Case{10, 10}, Case{7, 1}, Case{1'000'000'000'000, 999'999}}) {
    std::uint64_t next = 1;
    for (std::uint64_t index = 1; index <= c.count; ++index) {
      const auto [first, last] = shardMatches(c.total, Shard{index, c.count});
      // Starting right behind the shard before rules out gaps and overlaps at once. Together with
      // the check after the loop, that the last shard ends at the total, it proves that the shards
      // cover the run.
      ASSERT_EQ(first, next) << c.total << " in " << c.count << ", shard " << index;
      // Written with last + 1 because an empty shard has its last match one below its first, and
      // last - first would wrap around in unsigned numbers.
      ASSERT_GE(last + 1, first);
      // Slices differ by one match at most.
      ASSERT_LE(last + 1 - first, c.total / c.count + 1);
      next = last + 1;
    }
    EXPECT_EQ(next, c.total + 1) << c.total << " in " << c.count;
  }
  EXPECT_EQ(parseShard("2/3"), (Shard{2, 3}));
  // The shard's number must lie between 1 and the count, both parts must be plain numbers, and a
  // count of 1000001 is refused as well.
  for (const char* bad : {"0/3", "4/3", "3", "/3", "1/", "1/x", "a/3", "1/1000001", "-1/3"}) {
    EXPECT_FALSE(parseShard(bad)) << bad;
  }
}

TEST(RunLine, CarriesTheShardAndTheTest) {
  RunPlan plan;
  plan.teams = {1, 5};
  plan.matchesPerPairing = 40;
  plan.seed = 9;
  std::string error;
  plan.sprt = parseSprtSettings("elo0=-1.5,elo1=3,model=logistic", error);
  std::optional<Shard> shard;
  const std::string line = runLine(plan, Shard{2, 3});
  EXPECT_EQ(parseRunLine(line, &shard), plan) << line;
  EXPECT_EQ(shard, (Shard{2, 3}));
  plan.sprt.reset();
  // The shard variable still holds 2/3 from the call above, so this also shows that a line without
  // a shard empties it.
  EXPECT_EQ(parseRunLine(runLine(plan), &shard), plan);
  EXPECT_FALSE(shard);

  const std::string plain = runLine(plan);
  // The line without its closing brace. A field is added to it and the brace put back, so that the
  // added field is the one thing wrong with the line.
  const std::string front = plain.substr(0, plain.rfind('}'));
  // In order: a shard number below 1, one above the count, a shard without its count, a test whose
  // elo0 is above its elo1, and a test that is not a string.
  for (const char* bad : {R"(, "shard": [0, 3])", R"(, "shard": [4, 3])", R"(, "shard": [1])",
                          R"(, "sprt": "elo0=5,elo1=1")", R"(, "sprt": 5)"}) {
    EXPECT_FALSE(parseRunLine(front + bad + "}")) << bad;
  }
}

// A run split in three and merged again, its files given in any order, is the run played
// whole: the same records, PGN, JSON and summary, byte for byte.
TEST_F(Arena, MergedShardsAreTheWholeRun) {
  const std::vector<std::string> whole = with(SmallRun, {"--matches", "5"});
  ASSERT_EQ(run(with(whole, {"--records", path("whole.jsonl"), "--pgn", path("whole.pgn"), "--json",
                             path("whole.json")})),
            ExitDone)
      << err_;
  // The header is cut off here because a merge prints none: its whole output is compared with this
  // text.
  const std::string summary = out_.substr(out_.find('\n') + 1);
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    // Takes the first character as the shard's number, which holds for numbers of one digit.
    const std::string name = std::string("shard") + shard[0] + ".jsonl";
    ASSERT_EQ(run(with(whole, {"--shard", shard, "--threads", "2", "--records", path(name)})),
              ExitDone)
        << err_;
  }
  // The shards are given as 3, 1, 2, so the merge has to find their order from their run lines.
  ASSERT_EQ(
      run({"merge", path("shard3.jsonl"), path("shard1.jsonl"), path("shard2.jsonl"), "--records",
           path("merged.jsonl"), "--pgn=" + path("merged.pgn"), "--json", path("merged.json")}),
      ExitDone)
      << err_;
  EXPECT_EQ(out_, summary);
  EXPECT_EQ(read(path("merged.jsonl")), read(path("whole.jsonl")));
  EXPECT_EQ(read(path("merged.pgn")), read(path("whole.pgn")));
  EXPECT_EQ(read(path("merged.json")), read(path("whole.json")));

  // A shard cut short by an interruption: resumed, it finishes its own slice only.
  const std::string cut = read(path("shard2.jsonl"));
  {
    // Keeps the run line and one game. Half a match counts for nothing, which is why the merge
    // below says that this shard holds 0 of its matches.
    std::ofstream(path("short.jsonl"), std::ios::binary)
        << cut.substr(0, cut.find('\n', cut.find('\n') + 1) + 1);
  }
  // Turns the seed's first digit from 2 into 3, so 20240601 becomes 30240601. The rest of the file
  // stays as it is, which makes the seed alone the sign of another run.
  std::ofstream(path("other.jsonl"), std::ios::binary)
      << read(path("shard1.jsonl"))
             .replace(0, std::string("{\"arena\": \"mill\", \"seed\": 2").size(),
                      "{\"arena\": \"mill\", \"seed\": 3");
  // A shard handed over through a pipe, as `<(ssh host cat shard2.jsonl)` would: it reads
  // only once.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The whole shard is written before anything reads it, so it has to fit into the pipe at once.
  // With Linux's usual 64 KiB a longer shard would block the write below forever.
  fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
  const std::string second = read(path("shard2.jsonl"));
  ASSERT_EQ(::write(pipeEnds[1], second.data(), second.size()),
            static_cast<ssize_t>(second.size()));
  // Closing the writing end lets a reader come to the end of the data rather than wait for more.
  close(pipeEnds[1]);
  const std::string piped = "/proc/self/fd/" + std::to_string(pipeEnds[0]);
  // Games judged against perfect play, as a run with --analyse writes them: a whole shard,
  // and the first game of a run.
  const auto judged = [](const std::string& line) {
    return line.substr(0, line.size() - 1) + ", \"startValue\": 0, \"valueChanges\": []}";
  };
  {
    std::ofstream shard(path("judged2.jsonl"), std::ios::binary);
    const std::vector<std::string> all = lines(read(path("shard2.jsonl")));
    for (std::size_t i = 0; i < all.size(); ++i) {
      shard << (i == 0 ? all[i] : judged(all[i])) << '\n';
    }
    std::vector<std::string> run = lines(read(path("whole.jsonl")));
    // One judged game among unjudged ones: a single file that disagrees with itself.
    run[1] = judged(run[1]);
    std::ofstream part(path("judged-in-part.jsonl"), std::ios::binary);
    for (const std::string& line : run) {
      part << line << '\n';
    }
  }
  struct Case {
    std::vector<std::string> files;
    const char* message;
  };
  // Each list is refused for a reason of its own, told by a piece of its message. The third names
  // one file in two spellings, so comparing the names as text would not find it. In the fourth the
  // whole run already holds the matches of the shard.
  const Case refused[] = {
      {{"shard1.jsonl", "shard3.jsonl"}, "are not all here: "},
      {{"shard1.jsonl", "short.jsonl", "shard3.jsonl"}, "(shard 2/3) holds 0 of its"},
      {{"shard1.jsonl", "shard2.jsonl", "./shard2.jsonl", "shard3.jsonl"}, "is named twice"},
      {{"whole.jsonl", "shard2.jsonl"}, "both hold match"},
      {{"shard1.jsonl", piped, "shard3.jsonl"}, "is not a file"},
      {{"other.jsonl", "shard2.jsonl", "shard3.jsonl"}, "belongs to another run"},
      {{"shard1.jsonl", "whole.pgn"}, "not the line that describes a run"},
      {{"shard1.jsonl", "judged2.jsonl", "shard3.jsonl"}, "was played with --analyse and '"},
      {{"judged-in-part.jsonl"}, "': 1 of its "},
      {{}, "merge wants the records files"},
  };
  for (const Case& c : refused) {
    std::vector<std::string> arguments{"merge"};
    for (const std::string& file : c.files) {
      arguments.push_back(path(file));
    }
    arguments.insert(arguments.end(), {"--records", path("refused.jsonl")});
    EXPECT_EQ(run(arguments), ExitBadInput) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    // A refusal has to come before any output is created, under its own name or the temporary one.
    EXPECT_FALSE(fs::exists(path("refused.jsonl"))) << c.message;
    EXPECT_FALSE(fs::exists(path("refused.jsonl.part"))) << c.message;
  }
  close(pipeEnds[0]);
  // The summary would replace the file it is made from.
  EXPECT_EQ(run({"merge", path("shard1.jsonl"), "--json", path("shard1.jsonl")}), ExitBadInput);
  EXPECT_NE(err_.find("is to be merged and written over"), std::string::npos) << err_;

  ASSERT_EQ(run({"--resume", path("short.jsonl")}), ExitDone) << err_;
  EXPECT_EQ(read(path("short.jsonl")), cut);
}

// The records of a run with a sequential test, merged on their own, give the run's summary
// with its tests: when a verdict stopped the run early, and when it went to --matches.
TEST_F(Arena, MergedRecordsOfATestedRunKeepTheTests) {
  struct Case {
    std::vector<std::string> arguments;
    bool stopped;
  };
  // The first run reaches its verdict long before 100000 matches. The second, with 30 for each
  // pairing, reaches none and ends with its schedule.
  const Case cases[] = {
      {{"--teams", "1,5", "--matches", "100000", "--sprt", "elo0=0,elo1=5"}, true},
      {{"--gauntlet", "1", "--teams", "3,6", "--matches", "30", "--sprt",
        "elo0=-5,elo1=5,model=logistic"},
       false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(with(c.arguments, {"--seed", "11", "--records", path("run.jsonl"), "--json",
                                     path("run.json")})),
              ExitDone)
        << err_;
    const std::string summary = out_.substr(out_.find('\n') + 1);
    // Makes sure that the two cases really are one run stopped early and one played to its end.
    EXPECT_EQ(summary.find("(stopped: the sequential test decided)") != std::string::npos,
              c.stopped)
        << summary;
    ASSERT_EQ(run({"merge", path("run.jsonl"), "--json", path("merged.json")}), ExitDone) << err_;
    EXPECT_EQ(out_, summary);
    EXPECT_EQ(read(path("merged.json")), read(path("run.json")));
  }
  // Cut before the verdict, the run is not whole.
  const std::vector<std::string> all = lines(read(path("run.jsonl")));
  {
    std::ofstream cut(path("cut.jsonl"), std::ios::binary);
    // The file is the last case's: team 1 against 3 and 6, 30 matches each, 60 in all. Eleven
    // lines are the run line and the ten games of matches 1 to 5, so 6 to 60 are missing.
    for (std::size_t i = 0; i < 11; ++i) {
      cut << all[i] << '\n';
    }
  }
  EXPECT_EQ(run({"merge", path("cut.jsonl")}), ExitBadInput);
  EXPECT_NE(err_.find("6 to 60 missing"), std::string::npos) << err_;
}

// Replays every recorded game through the referee alone and checks that it ends where,
// how and for whom the record says.
TEST_F(Arena, RecordsAgreeWithAReplayThroughTheReferee) {
  ASSERT_EQ(run(with(SmallRun, {"--matches", "20", "--records", path("games.jsonl")})), ExitDone)
      << err_;
  const std::vector<std::string> all = lines(read(path("games.jsonl")));
  ASSERT_GT(all.size(), 1U);
  EXPECT_FALSE(parseRecordLine(all[0])) << "the first line describes the run";
  std::uint64_t games = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::optional<GameRecord> record = parseRecordLine(all[i]);
    ASSERT_TRUE(record) << all[i];
    EXPECT_EQ(record->match, (i + 1) / 2) << all[i];
    EXPECT_EQ(record->game, i % 2 == 1 ? 1 : 2) << all[i];
    // The board drawn as the host draws it, so that painting a stone fills only its circle.
    GameState state;
    resetBoard(state.board);
    // Kept beyond the loop, since a foul's record has to name the verdict on the last move.
    Verdict last = Verdict::Accepted;
    for (int k = 0; k < record->moveCount; ++k) {
      // Looked at before each move, so a record with moves after the deciding one fails even if
      // its winner is right.
      ASSERT_FALSE(state.result.over()) << "the game went on after it ended: " << all[i];
      // Moves count from 1 and k from 0, so an even k is a move of side 1.
      state.moveNo = static_cast<std::int16_t>(k + 1);
      const Answer answer = record->answers[static_cast<std::size_t>(k)];
      last = judgeMove(state, k % 2 == 0 ? 1 : 2, answer.from, answer.to);
    }
    const GameResult& result = state.result;
    EXPECT_EQ(result.winningSide, record->winnerSide) << all[i];
    // The referee knows sides, the record teams as well: side 1 is the team named first in this
    // game.
    const int winnerTeam = result.winningSide == 1   ? record->first
                           : result.winningSide == 2 ? record->second
                                                     : 0;
    EXPECT_EQ(winnerTeam, record->winner) << all[i];
    switch (record->end) {
      case GameEnd::Mill:
        EXPECT_EQ(result.ending, Ending::Mill) << all[i];
        break;
      case GameEnd::Foul:
        EXPECT_EQ(result.ending, Ending::Foul) << all[i];
        EXPECT_EQ(last, record->foul) << all[i];
        break;
      case GameEnd::Limit:
        // The referee ends no game for its length, so at the limit its result is still open and
        // the number of moves has to tell.
        EXPECT_FALSE(result.over()) << all[i];
        EXPECT_EQ(record->moveCount, MoveLimit) << all[i];
        break;
      case GameEnd::Stopped:
        ADD_FAILURE() << "no player of this program gets stuck: " << all[i];
        break;
      case GameEnd::Forfeit:
        ADD_FAILURE() << "no built-in player forfeits: " << all[i];
        break;
    }
    ++games;
  }
  EXPECT_EQ(games % GamesPerMatch, 0U);
}

TEST_F(Arena, AResumedRunEndsAsTheWholeRunDoes) {
  ASSERT_EQ(run(with(SmallRun, {"--records", path("whole.jsonl"), "--json", path("whole.json"),
                                "--html", path("whole.html")})),
            ExitDone);
  const std::string whole = read(path("whole.jsonl"));
  const std::vector<std::string> all = lines(whole);
  ASSERT_GE(all.size(), 8U);
  // Holds the run line, both games of match 1 and the first game of match 2. Match 2 is thus
  // incomplete in both cases and has to be played again from its first game.
  const std::string firstMatch = all[0] + "\n" + all[1] + "\n" + all[2] + "\n" + all[3] + "\n";
  // As a killed run might leave it: match 2 is played again.
  const std::vector<std::pair<std::string, std::string>> kills{
      {"cut in the middle of a line", firstMatch + all[4].substr(0, all[4].size() / 2)},
      {"match 2 never written, match 3 written",
       firstMatch + std::string(all[4].size() + all[5].size() + 2, '\0') + all[6] + "\n" + all[7] +
           "\n"}};
  // The zero bytes are what a file shows where a later write landed and an earlier one did not.
  // They cover two lines and their two line ends, so the text after them stands where it stands in
  // the whole file.
  for (const auto& [kill, text] : kills) {
    std::ofstream(path("cut.jsonl"), std::ios::binary) << text;
    ASSERT_EQ(run({"--resume", path("cut.jsonl"), "--threads", "3", "--json", path("cut.json"),
                   "--html", path("cut.html")}),
              ExitDone)
        << kill << ": " << err_;
    EXPECT_NE(out_.find("resuming at match 2"), std::string::npos) << kill << ": " << out_;
    EXPECT_EQ(read(path("cut.jsonl")), whole) << kill;
    EXPECT_EQ(read(path("cut.json")), read(path("whole.json"))) << kill;
    // Compared inside EXPECT_TRUE, so that a difference does not print two whole pages.
    EXPECT_TRUE(read(path("cut.html")) == read(path("whole.html")))
        << kill << ": the report has every game";
  }

  // The loop has completed cut.jsonl, so this resumes a file in which nothing is left to play.
  ASSERT_EQ(run({"--resume", path("cut.jsonl")}), ExitDone) << "a finished run stays as it is";
  EXPECT_EQ(read(path("cut.jsonl")), whole);
}

TEST_F(Arena, RefusesBadInputBeforeAnyGame) {
  std::ofstream(path("damaged.jsonl")) << "{\"arena\": \"mill\", \"seed\": 1, \"teams\": [6], "
                                          "\"gauntlet\": 0, \"matches\": 3, \"self\": true}\n"
                                          "{\"match\": 2}\n{\"match\": 3}\n";
  std::ofstream(path("foreign.txt")) << "hello\n";
  const std::string runOnly =
      "{\"arena\": \"mill\", \"seed\": 1, \"teams\": [6], \"gauntlet\": 0, \"matches\": 3, "
      "\"self\": true}\n";
  std::ofstream(path("kept.jsonl")) << runOnly;
  // A folder stands where the summary should go. This has to come out before the first game, not
  // when the summary is due at the end.
  fs::create_directories(path("folder.json"));
  const std::string stoppedGame =
      "{\"match\": 1, \"game\": 1, \"first\": 6, \"second\": 6, "
      "\"moves\": [], \"winner\": 0, \"end\": \"stopped\", "
      "\"stalled\": 0}\n";
  std::ofstream(path("noteams.jsonl")) << "{\"arena\": \"mill\", \"seed\": 1, \"teams\": [], "
                                          "\"gauntlet\": 0, \"matches\": 3, \"self\": true}\n"
                                       << stoppedGame;
  // The run lines in this file and the two after it are valid JSON but describe runs that cannot
  // be played, so it is the plan that must be refused.
  std::ofstream(path("twice.jsonl")) << "{\"arena\": \"mill\", \"seed\": 1, \"teams\": [6, 6], "
                                        "\"gauntlet\": 0, \"matches\": 3, \"self\": false}\n";
  std::ofstream(path("keyboard.jsonl")) << "{\"arena\": \"mill\", \"seed\": 1, \"teams\": [6], "
                                           "\"gauntlet\": 7, \"matches\": 3, \"self\": false}\n";
  std::ofstream(path("huge.jsonl")) << "{\"arena\": \"mill\", \"seed\": 1, \"teams\": [6], "
                                       "\"gauntlet\": 0, \"matches\": 1000000000000, "
                                       "\"self\": true}\n";
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--matches", "many"}, "--matches wants a whole number"},
      {{"--teams", "7"}, "keyboard player"},
      {with(SmallRun, {"--records", path("no/such/dir/r.jsonl")}), "cannot write"},
      {with(SmallRun, {"--json", path("no/such/dir/s.json")}), "cannot write the summary"},
      {{"--resume", path("missing.jsonl")}, "cannot read"},
      {{"--resume", "/dev/zero"}, "'/dev/zero': it is a device, not a regular file"},
      {{"--resume", path("foreign.txt")}, "not the line that describes a run"},
      {{"--resume", path("damaged.jsonl")}, "line 2: not a game record"},
      {with(SmallRun, {"--json", path("folder.json")}), "cannot write"},
      {{"--resume", path("kept.jsonl"), "--pgn", path("kept.jsonl")}, "the same file"},
      {{"--resume", path("noteams.jsonl")}, "line 1: no teams"},
      {{"--resume", path("twice.jsonl")}, "line 1: team 6 appears twice"},
      {{"--resume", path("huge.jsonl")}, "line 1: more matches"},
      {{"--resume", path("keyboard.jsonl")}, "line 1: team 7 has no computer player"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.arguments), ExitBadInput) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    // One line end means one message: a refusal is not followed by others that result from it.
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_EQ(out_.find("games"), std::string::npos) << "no game was played: " << out_;
  }
  // The PGN was to go into this same file. Opening it for writing before the paths are compared
  // would have emptied it.
  EXPECT_EQ(read(path("kept.jsonl")), runOnly) << "the records to resume are left alone";
  EXPECT_FALSE(fs::exists(path("folder.json.part")));
}

// Keeps what reaches it, and can be told to refuse from a match on.
class Collected : public BatchSink {
 public:
  // Called after the match has been stored, from inside take, so a test can act at a fixed match
  // rather than at a fixed time.
  std::function<void(std::uint64_t match)> onMatch;
  // Matches count from 1, so 0 stands for refusing none.
  std::uint64_t refuseFrom = 0;
  std::vector<MatchGames> games;
  std::string records;

  // Takes matches from the front of the batch and returns how many it took. A number below the one
  // offered tells the runner to end the run there, and the matches behind it must not be counted.
  int take(const Batch& batch, int matches) override {
    for (int i = 0; i < matches; ++i) {
      const std::uint64_t match = batch.firstMatch + static_cast<std::uint64_t>(i);
      if (refuseFrom != 0 && match >= refuseFrom) {
        return i;
      }
      // Match n is stored at index n - 1, so the number of matches held so far gives the next one
      // expected, across batches too.
      EXPECT_EQ(match, games.size() + 1) << "in match order, none left out";
      games.push_back(batch.games[static_cast<std::size_t>(i)]);
      EXPECT_EQ(batch.prints[static_cast<std::size_t>(i)],
                matchPrint(games.back()[0], games.back()[1]))
          << "printed as it was played, in a run that counts";
      // Each entry of recordEnds is the offset behind that match's text, so a match starts where
      // the one before it ends, and the first at 0. With ends 900 and 1700, the second match is
      // the 800 bytes from 900 on.
      records.append(batch.records, i == 0 ? 0 : batch.recordEnds[i - 1],
                     batch.recordEnds[i] - (i == 0 ? 0 : batch.recordEnds[i - 1]));
      if (onMatch) {
        onMatch(match);
      }
    }
    return matches;
  }
};

RunSettings everyTeamWithItself(std::uint64_t matches, int threads) {
  RunSettings settings;
  settings.plan.teams = computerTeams();
  settings.plan.self = true;
  settings.plan.matchesPerPairing = matches;
  settings.plan.seed = 3;
  settings.threads = threads;
  // The text of the records is asked for because Collected cuts each match's lines out of the
  // batch.
  settings.formatRecords = true;
  return settings;
}

TEST(Runner, AnInterruptPlaysNoNewMatchesAndReportsAnUnbrokenRunOfThem) {
  const RunSettings settings = everyTeamWithItself(100000, 4);
  Collected sink;
  // The request comes from the sink at match 5, so the test needs no guess at how long the games
  // take.
  sink.onMatch = [](std::uint64_t match) {
    if (match == 5) {
      requestInterrupt();
    }
  };
  Statistics statistics(settings.plan.teams);
  const RunEnd end = playMatches(settings, sink, statistics);
  // The request outlives the run that saw it. Left standing, it would also stop the runs of later
  // tests in this process.
  clearInterrupts();
  EXPECT_TRUE(end.interrupted);
  EXPECT_EQ(end.lastMatch, sink.games.size());
  // Matches already being played may still be finished and taken, so more than 5 is right as well.
  // The upper limit below only shows that the run did not go on to its end.
  EXPECT_GE(end.lastMatch, 5U);
  EXPECT_LT(end.lastMatch, totalMatches(settings.plan) / 2);
  EXPECT_EQ(statistics.matches(), end.lastMatch) << "counted exactly what was taken";
}

// A sink that stops taking part-way through a batch: the run ends there, and the counts
// are those of the matches it took, whatever the threads.
TEST(Runner, ASinkThatRefusesEndsTheRunWithTheCountsOfWhatItTook) {
  for (const int threads : {1, 3, 8}) {
    const RunSettings settings = everyTeamWithItself(40, threads);
    Collected sink;
    sink.refuseFrom = 123;
    Statistics statistics(settings.plan.teams);
    const RunEnd end = playMatches(settings, sink, statistics);
    EXPECT_TRUE(end.sinkRefused) << threads;
    EXPECT_EQ(end.lastMatch, 122U) << threads;
    EXPECT_EQ(statistics.matches(), 122U) << threads;
    // Counts the taken games again, one by one on this thread. Comparing the summaries covers the
    // figures they print, where the number of matches alone could agree by chance.
    Statistics expected(settings.plan.teams);
    for (const MatchGames& games : sink.games) {
      expected.addMatch(games[0], games[1]);
    }
    EXPECT_EQ(summaryText(summarize(statistics, {})), summaryText(summarize(expected, {})))
        << threads;
  }
}

// The workers write their batches into a regular file themselves and count what the
// collecting thread took of them, the last only as the run ends: every match taken is
// counted, however the last writes, the taking and the run's end cross.
TEST(Runner, EveryMatchWrittenIsCountedAsTheRunEnds) {
  // Whether the last write and the end of the run cross depends on timing, so a single pass would
  // prove little.
  for (int run = 0; run < 100; ++run) {
    RunSettings settings = everyTeamWithItself(30, 8);
    // With one match in a batch there are as many handovers between the workers and the collecting
    // thread as there can be.
    settings.matchesPerBatch = 1;
    // A regular file without a name, which the system removes when it is closed. It stays open
    // until playMatches has returned, because the records are written through its descriptor.
    std::FILE* records = std::tmpfile();
    ASSERT_NE(records, nullptr);
    BatchFiles files({fileno(records), "records"}, {});
    Statistics statistics(settings.plan.teams);
    const RunEnd end = playMatches(settings, files, statistics);
    std::fclose(records);
    ASSERT_EQ(end.lastMatch, totalMatches(settings.plan));
    ASSERT_EQ(statistics.matches(), end.lastMatch) << "run " << run;
  }
}

// A player that plays at random, and in some games, picked by the game's own draws, never
// answers. The threads it holds stay there until the test program ends.
std::atomic<int> hungPlayers{0};

void HangingPlayer(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  constexpr int OneGameIn = 40;
  // Move 9 belongs to the game's first side. The draw is made at that move alone and from the
  // game's own numbers, so the same games hang however many threads play them.
  if (moveNo == 9 && randomBelow(OneGameIn) == 0) {
    hungPlayers.fetch_add(1);
    while (true) {
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }
  rosterPlayer(6)(view, moveNo, from, to);
}

// The built-in roster with the hanging player as team 6. It outlives the test: a thread left
// in a hung game still uses it.
const Roster& hangingRoster() {
  static const Roster roster = [] {
    Roster made;
    for (const RosterEntry& entry : builtInRoster().entries()) {
      // Only the move procedure of team 6 is exchanged. Its name and initialiser stay, and so do
      // the other teams.
      made.add(entry.team, entry.name, entry.team == 6 ? HangingPlayer : entry.procedure,
               entry.initialise);
    }
    return made;
  }();
  return roster;
}

TEST(Runner, AHungPlayerEndsTheRunBeforeItsMatchNamingTheGame) {
  std::optional<HungGame> first;
  std::string firstRecords;
  for (const int threads : {1, 4}) {
    RunSettings settings = everyTeamWithItself(50, threads);
    // Of these three teams only 6 can hang, so the game reported has to be one of its own.
    settings.plan.teams = {1, 3, 6};
    // Each hang costs the test this long, but too short a limit could take a slow answer on a busy
    // machine for a hang.
    settings.moveLimit = std::chrono::milliseconds(500);
    settings.roster = &hangingRoster();
    Collected sink;
    Statistics statistics(settings.plan.teams);
    const RunEnd end = playMatches(settings, sink, statistics);
    ASSERT_TRUE(end.hung) << threads;
    EXPECT_TRUE(end.interrupted);
    EXPECT_EQ(end.lastMatch, end.hung->match - 1) << "every match before it, whole";
    EXPECT_EQ(sink.games.size(), end.lastMatch);
    EXPECT_EQ(statistics.matches(), end.lastMatch);
    EXPECT_GT(end.hung->match, 1U) << "pick a seed whose first hang comes later";
    const Pairing pairing = pairingOfMatch(pairings(settings.plan), end.hung->match);
    EXPECT_TRUE(pairing.first == 6 || pairing.second == 6);
    EXPECT_EQ(end.hung->team, 6);
    EXPECT_EQ(end.hung->judged, 8) << "move 9 was asked for";
    // The pass with one thread sets what is expected. With four, a later game may hang sooner by
    // the clock, yet the same match and the same records have to come out.
    if (first) {
      EXPECT_EQ(end.hung->match, first->match) << "the first hang in match order";
      EXPECT_EQ(end.hung->game, first->game);
      EXPECT_EQ(sink.records, firstRecords);
    } else {
      first = end.hung;
      firstRecords = sink.records;
    }
  }
  // At least one for each of the two runs. With four threads several games can hang before the run
  // ends, so the number is not exact.
  EXPECT_GE(hungPlayers.load(), 2);
}

// A merge on a full disk writes nothing of the run: the files it would replace are as they
// were, and nothing it made is left.
TEST_F(Arena, AMergeOnAFullDiskLeavesEveryFileAsItWas) {
  // The games have to be enough for the merged files to outgrow the 256 KiB below, or the merge
  // would succeed.
  ASSERT_EQ(run(with(SmallRun, {"--matches", "40", "--records", path("run.jsonl")})), ExitDone)
      << err_;
  const std::string full = path("full");
  fs::create_directories(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  write(full + "/old.jsonl", "what was there\n");
  write(full + "/old.pgn", "what was there too\n");
  const int status = run({"merge", path("run.jsonl"), "--records", full + "/old.jsonl", "--pgn",
                          full + "/old.pgn", "--json", full + "/old.json"});
  // What is to be checked is read first, because unmounting takes the files away. The checks
  // follow the unmount, so a failed one does not leave the mount behind.
  const std::string left = read(full + "/old.jsonl") + read(full + "/old.pgn");
  const std::vector<std::string> files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(full)) {
      names.push_back(entry.path().filename().string());
    }
    // A folder is listed in no particular order, so the names are sorted for the comparison.
    std::sort(names.begin(), names.end());
    return names;
  }();
  umount(full.c_str());
  EXPECT_EQ(status, ExitWriteFailed);
  EXPECT_NE(err_.find("No space left on device; nothing was merged"), std::string::npos) << err_;
  EXPECT_EQ(left, "what was there\nwhat was there too\n");
  // The summary had no earlier file, so its name must not appear either, nor any temporary one.
  EXPECT_EQ(files, (std::vector<std::string>{"old.jsonl", "old.pgn"}));
}

// A full disk: the records and the PGN hold whole matches only, and the summary, the
// sequential tests and the report count exactly those, with one thread or many; the
// summary's JSON on the full disk leaves nothing behind.
TEST_F(Arena, AFullDiskStopsTheRunAtTheLastMatchWrittenWhole) {
  const std::string full = path("full");
  fs::create_directories(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  // One thread, whose batches the collecting thread writes when it has a core of its own,
  // and more threads than cores, which write their own.
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  // A machine with 4 cores runs this with 1 and 7 threads, one with 16 cores with 1 and 17. The
  // number of cores may be reported as 0, which the maximum with 1 covers.
  for (const std::string& threads : {std::string("1"), std::to_string(std::max(7U, cores + 1))}) {
    const std::string records = full + "/rec" + threads + ".jsonl";
    const std::string pgn = full + "/games" + threads + ".pgn";
    const int status = run(with(SmallRun, {"--matches", "2000", "--threads", threads, "--records",
                                           records, "--pgn", pgn, "--json", full + "/sum.json"}));
    EXPECT_EQ(status, ExitWriteFailed) << threads;
    EXPECT_NE(err_.find("' failed: No space left on device"), std::string::npos) << err_;
    const std::string text = read(records);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "no cut line";
    const std::vector<std::string> all = lines(text);
    EXPECT_EQ(all.size() % GamesPerMatch, 1U) << "the run line and whole matches";
    const std::size_t matches = (all.size() - 1) / GamesPerMatch;
    const std::string games = read(pgn);
    std::size_t pgnGames = 0;
    // Moves on by one character after a find, or the same tag would be found again without end.
    for (std::size_t at = 0; (at = games.find("[Event ", at)) != std::string::npos; ++at) {
      ++pgnGames;
    }
    // Either file may be the one that meets the full disk. The other then has to be cut back to
    // the same match.
    EXPECT_EQ(pgnGames, matches * GamesPerMatch) << threads;
    EXPECT_TRUE(games.empty() || games.ends_with("\n\n")) << "no cut game";
    EXPECT_NE(out_.find(": " + std::to_string(matches) + " of "), std::string::npos)
        << threads << "\n"
        << out_;
    EXPECT_FALSE(fs::exists(full + "/sum.json.part"));
    if (fs::exists(full + "/sum.json")) {
      // The files cut back may leave room for it: then it is whole.
      const std::optional<Json> summary = parseJson(read(full + "/sum.json"));
      ASSERT_TRUE(summary);
      EXPECT_EQ((*summary)["matches"], matches);
    }
    // Empties the small disk again, so that the next run fills it from the start.
    fs::remove(records);
    fs::remove(pgn);
    fs::remove(full + "/sum.json");
  }

  // With a test of two teams about as strong as each other, and the report, whose files
  // have room.
  const std::string records = full + "/tested.jsonl";
  EXPECT_EQ(run({"--teams", "1,2", "--matches", "100000", "--seed", "5", "--threads", "7",
                 "--records", records, "--pgn", full + "/tested.pgn", "--sprt", "elo0=0,elo1=5",
                 "--json", path("tested.json"), "--html", path("tested.html")}),
            ExitWriteFailed)
      << err_;
  // Counted before the unmount, which takes the records away. The summary and the report lie
  // outside the small disk and can be read after it.
  const std::uint64_t matches = (lines(read(records)).size() - 1) / GamesPerMatch;
  umount(full.c_str());
  const std::optional<Json> summary = parseJson(read(path("tested.json")));
  ASSERT_TRUE(summary);
  EXPECT_EQ((*summary)["matches"], matches);
  const Json& test = (*summary)["sprt"]["pairings"][0];
  // The disk has to fill before the test decides, or the run would have ended normally.
  EXPECT_EQ(test["verdict"], "none");
  EXPECT_EQ(test["matches"], matches) << "the test took exactly the matches written";
  const std::string page = read(path("tested.html"));
  // The colon and the comma enclose the number, so that 120 does not pass for 12.
  EXPECT_NE(page.find("\"seen\":" + std::to_string(matches * GamesPerMatch) + ","),
            std::string::npos)
      << "the report's games are those of the matches written";
}

TEST(Signature, IsTheOneKeptInTheRepository) {
  std::ifstream in(MILL_SIGNATURE_FILE);
  std::string kept;
  // Reads the first line without its line end. If the file cannot be opened, kept stays empty and
  // the comparison fails.
  std::getline(in, kept);
  EXPECT_EQ(playSignature(), kept)
      << "The records of the fixed run changed, so some player plays differently. If that "
         "is meant, put the new signature (mill-arena --signature) in "
      << MILL_SIGNATURE_FILE;
}

// Ctrl-C to the real program: it stops, reports what finished and leaves whole lines.
TEST_F(Arena, CtrlCLeavesWholeRecordsAndTheSummaryOfWhatFinished) {
  const std::string records = path("interrupted.jsonl");
  const std::string output = path("stdout.txt");
  // Far more matches than can be played before the signal, so the run cannot end by itself first.
  std::vector<std::string> arguments{MILL_ARENA_PROGRAM, "--self",    "--matches",
                                     "100000000",        "--records", records};
  std::vector<char*> argv = external::argumentVector(arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output goes into a file, which can be read once the child has ended.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Wait until some games are on disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ten lines are the run line and more than four matches. The deadline keeps a child that writes
  // nothing from holding the test forever; the signal is then sent all the same.
  while (lines(read(records)).size() < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A process that does not handle SIGINT is killed by it and has no exit status. This asks that
  // the program noticed the signal and ended by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), ExitInterrupted);
  const std::string text = read(records);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> all = lines(text);
  EXPECT_EQ(all.size() % GamesPerMatch, 1U) << "the run line and whole matches";
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_TRUE(parseRecordLine(all[i])) << all[i];
  }
  const std::string summary = read(output);
  // Takes the number of matches from the records, so the summary is compared with what is on disk
  // and not with its own count.
  const std::string played = std::to_string((all.size() - 1) / GamesPerMatch) + " of ";
  EXPECT_NE(summary.find("(interrupted)"), std::string::npos) << summary;
  EXPECT_NE(summary.find(played), std::string::npos) << summary;
}

}  // namespace
}  // namespace mill::arena
