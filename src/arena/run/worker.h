// One worker thread: a whole program of its own (host, players, generator and clock are the
// thread's own) that claims batches of matches, plays them into batches of its own and
// hands them to the collecting thread, and counts the statistics of the matches that were
// taken.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/run/batch.h"
#include "arena/run/live_boards.h"
#include "arena/run/match_recorder.h"
#include "arena/run/watchdog.h"
#include "arena/run/work_ring.h"
#include "arena/stats/analysis.h"
#include "arena/stats/statistics.h"
#include "host/roster.h"
#include "host/time_control.h"
#include "records/record_text.h"

namespace mill::arena {

class BatchSink;

// The clocks of a run's games: one for every side (--tc), or of a team's own, and whether
// each answer's time is measured and recorded (with players in other programs or a clock).
struct GameClocks {
  std::optional<TimeControl> control;
  std::vector<std::pair<int, TimeControl>> teams;
  bool measure = false;
};

struct WorkerSettings {
  RunPlan plan;
  std::vector<Pairing> pairings;
  std::uint64_t firstMatch = 1;
  std::uint64_t lastMatch = 0;
  // Batch n holds the matches from firstMatch + n * matchesPerBatch on.
  int matchesPerBatch = MatchesPerBatch;
  bool formatRecords = false;
  bool formatPgn = false;
  // Who plays for each team.
  const Roster* roster = nullptr;
  // The sink, when the workers write their own batches once placed.
  BatchSink* writer = nullptr;
  // The tables every game is judged by, or nullptr.
  const solver::Solution* analysis = nullptr;
  // Where each worker shows the game it plays (in the slot of its number), or none.
  std::shared_ptr<LiveBoards> live;
  GameClocks clocks;
  // Off for a caller that keeps no statistics (the chunks a queue's worker plays, whose
  // statistics the coordinator counts from the games): its matches are not printed either.
  bool countStatistics = true;
};

class Worker {
 public:
  // Batches a worker may have handed in and not yet seen taken, and so how far it may run
  // ahead of the slowest: enough that a worker held up for a moment holds up no other.
  static constexpr std::size_t BatchesPerWorker = 16;

  // `number` counts the run's workers from 0.
  Worker(const WorkerSettings& settings, WorkRing& ring, const std::vector<int>& tableTeams,
         int number);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs on a thread of its own until the work runs out or the run ends.
  void run();

  const Heartbeat& heart() const { return heart_; }
  // Told when one of its batches is taken, or the run ends.
  Wakeup& wakeup() { return wakeup_; }
  // The batch being played; read by the collecting thread only once the worker hangs.
  Batch* current() const { return current_.load(std::memory_order_acquire); }

  // The counts of a worker that has returned from run, added to `into`.
  void addStatistics(Statistics& into) const { into.merge(statistics_); }
  // For a worker that never comes back (called by the collecting thread after the hung
  // batch's matches were taken): the worker never counts again, and what it counted, with
  // the batches taken since, is added to `into` (when the run keeps statistics). False when
  // the worker is counting at this moment, and so not stuck after all.
  bool abandon(Statistics* into);

 private:
  enum CountState : int { Idle, Counting, Abandoned };

  // The batch of `slot`, made if it is not yet.
  Batch& batchIn(std::size_t slot);
  void play(Batch& batch, std::uint64_t number);
  // Waits until batch `slot` is free: taken (and counted) or never to be taken.
  bool waitFree(std::size_t slot);
  // Writes the batches placed so far (waiting for the files if need be, or leaving what
  // another thread's write holds up), counts the matches of every batch taken so far and
  // frees those batches. False once the worker was abandoned.
  bool settle(bool waitForFiles);
  void count(std::size_t slot, Statistics& into);

  const WorkerSettings& settings_;
  WorkRing& ring_;
  int number_;
  Heartbeat heart_;
  Wakeup wakeup_;
  // Made as they are first used; each slot handed in is one.
  std::array<std::unique_ptr<Batch>, BatchesPerWorker> batches_;
  // Handed in and not yet counted.
  std::array<bool, BatchesPerWorker> out_{};
  std::size_t nextBatch_ = 0;
  std::atomic<Batch*> current_{nullptr};
  std::atomic<int> countState_{Idle};
  // The worker thread's program, while it runs.
  MatchHost* host_ = nullptr;
  std::unique_ptr<MatchRecorder> recorder_;
  std::optional<GameAnalyser> analyser_;
  // The games' text, and the most one game's takes.
  RecordText text_;
  std::size_t lineRoom_ = 0;
  std::size_t pgnRoom_ = 0;
  Statistics statistics_;
};

}  // namespace mill::arena
