// Plays the matches of a run on worker threads, each a whole program of its own on a
// scripted front end, through the host's own match and game loop. The finished matches
// reach the sink on the calling thread, a batch at a time and in match order, however the
// threads finish; the same seed gives the same games with any number of threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "arena/plan/schedule.h"
#include "arena/run/batch.h"
#include "arena/run/live_boards.h"
#include "arena/run/progress.h"
#include "arena/run/watchdog.h"
#include "arena/run/worker.h"
#include "arena/stats/statistics.h"
#include "host/roster.h"
#include "solver/solution.h"

namespace mill::arena {

struct RunSettings {
  RunPlan plan;
  // Matches before this one were played by an earlier run (--resume) or belong to another
  // shard, as do those after `lastMatch` (0: the plan's last match).
  std::uint64_t firstMatch = 1;
  std::uint64_t lastMatch = 0;
  int threads = 1;
  // Matches a worker plays before it hands them in; 0: as many as suit the run's length.
  int matchesPerBatch = 0;
  // A player that takes longer than this over one move is stuck.
  std::chrono::milliseconds moveLimit = std::chrono::seconds(DefaultMoveSeconds);
  bool formatRecords = false;
  bool formatPgn = false;
  // A progress line on standard error, with what `progressStatus` says behind it when set;
  // `progressWatch` is told how far the run is at the line's pace, shown or not.
  bool progress = false;
  std::function<ProgressStatus()> progressStatus;
  std::function<void(const ProgressFacts&)> progressWatch;
  // Where the workers show the games they play, with a slot for each (at least `threads`),
  // or none. Shared: a worker left behind in a game that never ends may still write to it.
  std::shared_ptr<LiveBoards> live;
  // Who plays for each team: the built-in roster when nullptr. Each worker seats its own
  // instances of players in other programs, and so runs its own player processes.
  const Roster* roster = nullptr;
  // The tables every game is judged by, or nullptr.
  const solver::Solution* analysis = nullptr;
  // The games' clocks, and whether each answer's time is measured.
  GameClocks clocks;
};

// Where the finished matches go.
class BatchSink {
 public:
  BatchSink() = default;
  BatchSink(const BatchSink&) = delete;
  BatchSink& operator=(const BatchSink&) = delete;
  virtual ~BatchSink() = default;
  // The first `matches` matches of `batch` (at least one), which come right after the
  // matches taken before. Returns how many of them it kept whole; fewer ends the run.
  virtual int take(const Batch& batch, int matches) = 0;

  // A sink may instead have the workers write their own batches, in parallel, each at the
  // place in the files it gets in match order. Then, instead of take:
  virtual bool writesInPlace() const { return false; }
  // On the calling thread, in match order: admits the first `matches` matches of the batch
  // or fewer (fewer ends the run), and sets the batch's place and `placed`.
  virtual void place(Batch& /*batch*/, int /*matches*/) {}
  // On one thread at a time for a batch: writes what of the batch it can without waiting for
  // another thread's write to the same file (all of it when `wait`). Once all is done it sets
  // `written` (and `writeFailure` when not all of it got there) and returns true.
  virtual bool write(Batch& /*batch*/, bool /*wait*/) { return true; }
  // On the calling thread, in match order, once the batch is written: returns how many of
  // its matches the sink keeps; fewer than placed ends the run.
  virtual int commit(const Batch& batch) { return batch.written; }

  // After the run, once no thread writes any more.
  virtual void finish() {}
};

// Hands each match to `each`, in match order; `each` returning false ends the run after
// that match.
class MatchByMatch : public BatchSink {
 public:
  explicit MatchByMatch(std::function<bool(const MatchGames&)> each) : each_(std::move(each)) {}
  int take(const Batch& batch, int matches) override;

 private:
  std::function<bool(const MatchGames&)> each_;
};

struct RunEnd {
  // Every match up to this one reached the sink whole, and no match after it did.
  std::uint64_t lastMatch = 0;
  // Ended early: by Ctrl-C, by the sink, or by a hung game.
  bool interrupted = false;
  bool sinkRefused = false;
  // The first game whose player never answered; the run ends before its match.
  std::optional<HungGame> hung;
  double seconds = 0;
};

// Plays the run; the statistics of every match that reached the sink whole are added to
// `statistics`.
RunEnd playMatches(const RunSettings& settings, BatchSink& sink, Statistics& statistics);
// The same for a caller that keeps no statistics.
RunEnd playMatches(const RunSettings& settings, BatchSink& sink);

}  // namespace mill::arena
