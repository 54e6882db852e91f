// Reading back the records file of a run, or of one shard of it: the run line, then the
// games two by two, each checked to be the next game of that run and judged again by the
// referee, on every core the program may use. Resuming a run, merging shards and the report
// of a resumed run all start here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/stats/analysis.h"
#include "arena/stats/run_tests.h"
#include "arena/stats/statistics.h"
#include "records/game_record.h"
#include "records/record_reader.h"

namespace mill::arena {

using Match = std::array<GameRecord, GamesPerMatch>;

// What a records file holds.
struct RecordFile {
  RunPlan plan;
  std::optional<Shard> shard;
  // The whole matches firstMatch to firstMatch + matches - 1.
  std::uint64_t firstMatch = 1;
  std::uint64_t matches = 0;
  // Where the last whole match ends; anything behind it was cut off while being written.
  std::uintmax_t keptBytes = 0;
  // The first and the last whole match.
  Match first;
  Match last;
  // What the whole matches add up to, and how many of their games were judged against
  // perfect play.
  Statistics statistics;
  std::uint64_t judgedGames = 0;
  // The run's sequential tests over the whole matches, when it has tests (such a run is
  // never split, so its records start at its first match).
  RunTests tests;

  // The last match of the run, or of its shard.
  std::uint64_t lastPlanned() const;
};

struct ReadFailure {
  // Why the reading stopped: the file is not what it should be, or a request to stop.
  bool interrupted = false;
  std::string message;
};

// What else a reading of records makes of them, besides the RecordFile.
struct RecordReading {
  // The texts written of each game (records, PGN), made on any of the reading's threads and
  // handed to `perMatch`; nothing is made without it.
  std::function<void(const GameRecord&, std::string& records, std::string& pgn)> text;
  // Called with both games of each whole match in match order, and the texts made of them.
  std::function<void(const GameRecord&, const GameRecord&, std::string_view records,
                     std::string_view pgn)>
      perMatch;
  // Asked as the reading goes on: true stops it.
  std::function<bool()> stopRequested;
  // Games that were not judged are judged from these tables when they are given.
  const solver::Solution* tables = nullptr;
  // Threads that read; 0: one per core the program may use. The size of the blocks read.
  int threads = 0;
  std::size_t blockBytes = DefaultBlockBytes;
};

// Reads the file, changing nothing. A damaged file's message names its line and ends in
// "; " + `whatFor` ("it cannot be resumed"). Only a regular file is read; every game is
// judged again by the referee and must be the game of the run its line says.
std::variant<RecordFile, ReadFailure> readRecordFile(const std::string& path,
                                                     const std::string& whatFor,
                                                     const RecordReading& reading = {});

// Why the teams of a run line cannot all be seated, if they cannot: each a computer player of
// this program, the perfect player or one of the players in other programs the line names,
// meeting as a run may, with no more matches than a run may have.
std::optional<std::string> checkPlanTeams(const RunPlan& plan);

// The run a records file's first line describes, its games unread (no matches yet).
std::variant<RecordFile, ReadFailure> readRunLine(const std::string& path,
                                                  const std::string& whatFor);

// Whether the record is the game its numbers name in the run: the match's pairing with the
// sides as that game has them, starting with `opening`, the match's opening.
bool playsAsPlanned(const GameRecord& record, const Pairing& pairing, const Opening& opening);

// Appends the record line and the readable record of a game to those of them not null.
void appendGameTexts(const GameRecord& record, std::string* line, std::string* pgn);

// Teams in the order the tables show them: the gauntlet's team first.
std::vector<int> tableOrder(const RunPlan& plan);

}  // namespace mill::arena
