// Reading a run's records back: the same in blocks of any size on any number of threads, and
// whatever is not the records of a run refused with its line named, without waiting on a
// pipe or growing on an endless stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>
#include <vector>

#include "arena/files/record_file.h"
#include "arena/stats/summary.h"
#include "arena/stats/summary_json.h"
#include "arena/tournament.h"
#include "records/record_text.h"
#include "support/arena_run.h"

namespace mill::arena {
namespace {

using test::with;

class RecordFileTest : public test::ArenaRun {
 protected:
  RecordFileTest() : ArenaRun("record_file") {}

  // A run's records, and the same cut off in the last match's second game.
  std::string recordsOfARun() {
    EXPECT_EQ(run({"--self", "--matches", "9", "--seed", "5", "--random-openings", "2", "--records",
                   path("run.jsonl"), "--pgn", path("run.pgn")}),
              ExitDone)
        << err_;
    const std::string text = read(path("run.jsonl"));
    return text.substr(0, text.size() - 30);
  }
};

std::string summaryOf(const RecordFile& file) {
  return summaryJson(summarize(file.statistics, RunFacts{}));
}

TEST_F(RecordFileTest, ReadsTheSameInBlocksOfAnySizeOnAnyThreads) {
  const std::string text = recordsOfARun();
  write(path("cut.jsonl"), text);
  const std::string full = read(path("run.jsonl"));
  // Up to the last whole match; its PGN so.
  const std::string whole = full.substr(0, text.rfind('\n', text.rfind('\n') - 1) + 1);
  const std::string games = whole.substr(whole.find('\n') + 1);
  const std::string allPgn = ArenaRun::read(path("run.pgn"));
  const std::string pgnOfWhole =
      allPgn.substr(0, allPgn.rfind("[Event ", allPgn.rfind("[Event ") - 1));
  struct Case {
    std::size_t blockBytes;
    int threads;
  };
  const Case cases[] = {{DefaultBlockBytes, 1}, {1, 3}, {300, 2}, {700, 1}, {4096, 15}};
  std::optional<RecordFile> expected;
  for (const Case& c : cases) {
    RecordReading reading;
    reading.blockBytes = c.blockBytes;
    reading.threads = c.threads;
    reading.text = [](const GameRecord& record, std::string& line, std::string& pgn) {
      appendGameTexts(record, &line, &pgn);
    };
    std::string texts;
    std::string pgn;
    reading.perMatch = [&](const GameRecord& first, const GameRecord& second,
                           std::string_view firstLines, std::string_view firstPgn) {
      EXPECT_EQ(firstLines, recordLine(first) + recordLine(second));
      texts += firstLines;
      pgn += firstPgn;
    };
    auto read = readRecordFile(path("cut.jsonl"), "it cannot be read", reading);
    ASSERT_TRUE(std::holds_alternative<RecordFile>(read))
        << std::get<ReadFailure>(read).message << " in blocks of " << c.blockBytes;
    const RecordFile& file = std::get<RecordFile>(read);
    EXPECT_EQ(file.matches, (lines(whole).size() - 1) / GamesPerMatch) << c.blockBytes;
    EXPECT_EQ(file.keptBytes, whole.size()) << c.blockBytes;
    EXPECT_EQ(texts, games) << c.blockBytes;
    EXPECT_EQ(pgn, pgnOfWhole) << c.blockBytes;
    if (!expected) {
      expected = file;
      continue;
    }
    EXPECT_EQ(file.first, expected->first) << c.blockBytes;
    EXPECT_EQ(file.last, expected->last) << c.blockBytes;
    EXPECT_EQ(summaryOf(file), summaryOf(*expected)) << c.blockBytes;
  }
}

TEST_F(RecordFileTest, RefusesWhatIsNotTheRecordsOfARunWithItsLine) {
  recordsOfARun();
  const std::string whole = read(path("run.jsonl"));
  const std::vector<std::string> all = lines(whole);
  const std::string runLine = all[0] + "\n";
  // Game 1 of match 2 with its last move changed: the record no longer ends as it says.
  std::vector<std::string> changed = all;
  std::string& game = changed[3];
  const std::size_t lastMove = game.rfind("],[") + 2;
  game.replace(lastMove, game.find(']', lastMove) + 1 - lastMove, "[25,0]");
  std::string changedText;
  for (const std::string& line : changed) {
    changedText += line + "\n";
  }
  // The first game with its sides exchanged: a game of another pairing.
  GameRecord swapped = *parseRecordLine(all[1]);
  std::swap(swapped.first, swapped.second);
  swapped.winner = swapped.winnerSide == 1   ? swapped.first
                   : swapped.winnerSide == 2 ? swapped.second
                                             : 0;
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string file;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/zero", "", "is a device"},
      {path("fifo"), "", "is a pipe"},
      {path("endless.jsonl"), runLine + std::string((1 << 20) + 10, 'x'),
       "line 2: longer than the 1 MiB"},
      {path("unended.jsonl"), std::string(1 << 10, ' '), "holds no run of mill-arena"},
      {path("changed.jsonl"), changedText,
       "line 4: game 1 of match 2 does not replay as recorded: the record ends in "},
      {path("swapped.jsonl"), runLine + recordLine(swapped), "line 2: not game 1 of match 1"},
  };
  for (const Case& c : cases) {
    if (!c.text.empty()) {
      write(c.file, c.text);
    }
    auto read = readRecordFile(c.file, "it cannot be read");
    ASSERT_TRUE(std::holds_alternative<ReadFailure>(read)) << c.file;
    EXPECT_NE(std::get<ReadFailure>(read).message.find(c.message), std::string::npos)
        << std::get<ReadFailure>(read).message;
  }
  // A resume and a merge refuse the changed game the same way, and change nothing.
  write(path("changed.jsonl"), changedText);
  EXPECT_EQ(run({"--resume", path("changed.jsonl")}), ExitBadInput);
  EXPECT_NE(err_.find("line 4: game 1 of match 2 does not replay as recorded"), std::string::npos)
      << err_;
  EXPECT_EQ(read(path("changed.jsonl")), changedText);
  EXPECT_EQ(run({"merge", path("changed.jsonl"), "--records", path("merged.jsonl")}), ExitBadInput);
  EXPECT_NE(err_.find("line 4: game 1 of match 2 does not replay as recorded"), std::string::npos)
      << err_;
  EXPECT_FALSE(std::filesystem::exists(path("merged.jsonl")));
  EXPECT_FALSE(std::filesystem::exists(path("merged.jsonl.part")));
}

}  // namespace
}  // namespace mill::arena
