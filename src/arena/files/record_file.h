// Reading back the records file of a run, or of one shard of it: the run line, then the
// games two by two, each checked to be the next game of that run. Resuming a run and
// merging shards both start here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/stats/analysis.h"
#include "arena/stats/run_tests.h"
#include "arena/stats/statistics.h"
#include "records/game_record.h"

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
  // What the whole matches add up to.
  Statistics statistics;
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

// Called with both games of each whole match, in order.
using MatchReader = std::function<void(const GameRecord&, const GameRecord&)>;

// Reads the file, changing nothing. A damaged file's message ends in "; " + `whatFor`
// ("it cannot be resumed"). `stopRequested`, when given, is asked before each line. Games
// that were not judged are judged by `analyser` when there is one.
std::variant<RecordFile, ReadFailure> readRecordFile(
    const std::string& path, const std::string& whatFor, const MatchReader& perMatch = {},
    const std::function<bool()>& stopRequested = {}, GameAnalyser* analyser = nullptr);

// Teams in the order the tables show them: the gauntlet's team first.
std::vector<int> tableOrder(const RunPlan& plan);

}  // namespace mill::arena
