// Plays the matches of a run on worker threads, each a whole program of its own on a
// scripted front end, through the host's own match and game loop. Results come back on the
// calling thread in match order, however the threads finish.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "arena/options.h"
#include "arena/records.h"
#include "arena/schedule.h"

namespace mill::arena {

struct PlayedMatch {
  std::uint64_t match = 0;
  std::array<GameRecord, GamesPerMatch> games{};
  // The games' record lines, and their PGN, when the run asked for them.
  std::string recordLines;
  std::string pgn;
};

struct RunSettings {
  RunPlan plan;
  // Matches before this one were played by an earlier run (--resume) or belong to another
  // shard, as do those after `lastMatch` (0: the plan's last match).
  std::uint64_t firstMatch = 1;
  std::uint64_t lastMatch = 0;
  int threads = 1;
  int moveSeconds = DefaultMoveSeconds;
  bool formatRecords = false;
  bool formatPgn = false;
  // A progress line on standard error, with this text behind it when set.
  bool progress = false;
  std::function<std::string()> progressNote;
};

// Called on the thread that called playMatches, once per match, in match order. Returning
// false ends the run as an interruption does.
using MatchSink = std::function<bool(const PlayedMatch&)>;

struct RunEnd {
  // Every match up to this one reached the sink.
  std::uint64_t lastMatch = 0;
  bool interrupted = false;
  double seconds = 0;
};

// Called after each batch of matches has gone to the sink, to flush what they wrote;
// returning false ends the run as the sink's refusal does.
using BatchEnd = std::function<bool()>;

RunEnd playMatches(const RunSettings& settings, const MatchSink& sink,
                   const BatchEnd& batchEnd = {});

// What Ctrl-C does, safe in a signal handler: the first request plays no new matches, the
// second also drops the matches still being played. Cleared when a run starts.
void requestInterrupt();
// Routes Ctrl-C and termination requests to requestInterrupt.
void installInterruptHandlers();

}  // namespace mill::arena
