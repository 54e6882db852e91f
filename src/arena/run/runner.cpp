#include "arena/run/runner.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "arena/run/progress.h"
#include "arena/run/signals.h"
#include "arena/run/work_ring.h"
#include "host/roster.h"
#include "platform/cores.h"

namespace mill::arena {

namespace {

using Clock = std::chrono::steady_clock;

// How often the calling thread looks at the workers, the progress and Ctrl-C while it waits.
constexpr auto PollInterval = std::chrono::milliseconds(50);

// What the workers share. Owned together by the calling thread and every worker thread, so
// that a thread left behind in a game that never ends still finds everything it uses.
struct Engine {
  Engine(WorkerSettings settingsIn, std::uint64_t batches, int workerCount,
         const std::vector<int>& tableTeams)
      : settings(std::move(settingsIn)),
        ring(batches, Worker::BatchesPerWorker * static_cast<std::size_t>(workerCount)) {
    for (int i = 0; i < workerCount; ++i) {
      workers.push_back(std::make_unique<Worker>(settings, ring, tableTeams, i));
    }
  }
  WorkerSettings settings;
  WorkRing ring;
  std::vector<std::unique_ptr<Worker>> workers;
};

// The calling thread's side of a run: takes the batches in order and watches the workers.
class Collector {
 public:
  Collector(Engine& engine, BatchSink& sink, const RunSettings& settings, std::uint64_t lastMatch)
      : engine_(engine),
        sink_(sink),
        watchdog_(hearts(engine), settings.moveLimit),
        progress_(settings.progress, (lastMatch - settings.firstMatch + 1) * GamesPerMatch,
                  settings.progressStatus, settings.progressWatch),
        firstMatch_(settings.firstMatch),
        batchEnd_(engine.ring.batchCount()),
        inPlace_(sink.writesInPlace()),
        spareCore_(engine.workers.size() < static_cast<std::size_t>(usableCores())) {
    end_.lastMatch = settings.firstMatch - 1;
  }

  RunEnd run() {
    WorkRing& ring = engine_.ring;
    // Players that think hand in a batch only now and then: once nothing has come for a
    // while, the looks grow apart up to the progress line's, so that the host costs next to
    // nothing while they think. A worker that waits for its batches to be taken wakes it.
    auto collectWait = WorkRing::CollectInterval;
    auto lastMoved = Clock::now();
    while (!stopped_ && (!placed_.empty() || (!placingStopped_ && next_ < batchEnd_))) {
      const std::uint32_t seen = ring.published.epoch();
      bool moved = commitWritten();
      if (!stopped_ && !placingStopped_ && next_ < batchEnd_) {
        if (Batch* batch = ring.takeIfPublished(next_)) {
          place(*batch, batch->matches);
          ++next_;
          moved = true;
        } else if (hung_ && hungBatch_->number == next_) {
          // Every match before the hung one is taken, and the run ends there.
          place(*hungBatch_, hungBatch_->played.load(std::memory_order_acquire));
          placingStopped_ = true;
          moved = true;
        }
        moved = commitWritten() || moved;
      }
      const auto now = Clock::now();
      if (moved) {
        collectWait = WorkRing::CollectInterval;
        lastMoved = now;
      } else {
        ring.published.wait(seen, collectWait);
        if (now - lastMoved > PollInterval) {
          collectWait = std::min<std::chrono::microseconds>(2 * collectWait, PollInterval);
        }
      }
      look(Clock::now());
    }
    ring.close();
    ring.finish();
    for (const auto& worker : engine_.workers) {
      worker->wakeup().notify();
    }
    // Every worker comes back within a batch, unless it hangs too; each says so as it
    // leaves, so that a short run (a chunk of a run on many machines, a match played again)
    // ends the moment its last worker does.
    while (true) {
      const std::uint32_t seen = ring.published.epoch();
      if (allBack()) {
        break;
      }
      ring.published.wait(seen, PollInterval / 10);
      look(Clock::now());
    }
    progress_.clear();
    end_.interrupted = end_.interrupted || end_.sinkRefused || end_.hung.has_value();
    return end_;
  }

  bool allBack() const {
    for (std::size_t i = 0; i < engine_.workers.size(); ++i) {
      if (!isHung(i) && !engine_.workers[i]->heart().done.load(std::memory_order_acquire)) {
        return false;
      }
    }
    return true;
  }

  bool isHung(std::size_t worker) const {
    return std::find(hungWorkers_.begin(), hungWorkers_.end(), worker) != hungWorkers_.end();
  }

 private:
  static std::vector<const Heartbeat*> hearts(const Engine& engine) {
    std::vector<const Heartbeat*> all;
    for (const auto& worker : engine.workers) {
      all.push_back(&worker->heart());
    }
    return all;
  }

  // Hands the batch's first `matches` matches to the sink, in match order.
  void place(Batch& batch, int matches) {
    batch.offered = matches;
    if (!inPlace_) {
      batch.placed = matches > 0 ? sink_.take(batch, matches) : 0;
      batch.written = batch.placed;
      batch.writeState.store(Batch::Written, std::memory_order_relaxed);
    } else {
      batch.placed = 0;
      if (matches > 0) {
        sink_.place(batch, matches);
      }
      if (batch.placed == 0) {
        batch.written = 0;
        batch.writeState.store(Batch::Written, std::memory_order_relaxed);
      } else {
        batch.writeState.store(Batch::Placed, std::memory_order_release);
        batch.owner->notify();
      }
    }
    if (batch.placed < matches) {
      placingStopped_ = true;
    }
    placed_.push_back(&batch);
  }

  // Takes the placed batches whose writing is over, in match order; true when it took any.
  bool commitWritten() {
    bool any = false;
    while (!placed_.empty() && !stopped_) {
      Batch& batch = *placed_.front();
      int state = batch.writeState.load(std::memory_order_acquire);
      // A worker that hangs writes nothing more: what the run still takes is written here.
      // With a core to itself this thread writes every batch, and the workers only play.
      if (state == Batch::Placed && (hung_ || spareCore_) &&
          batch.writeState.compare_exchange_strong(state, Batch::Writing,
                                                   std::memory_order_acquire)) {
        sink_.write(batch, true);
        batch.writeState.store(Batch::Written, std::memory_order_release);
        state = Batch::Written;
      }
      if (state != Batch::Written) {
        break;
      }
      placed_.pop_front();
      commit(batch);
      any = true;
    }
    return any;
  }

  void commit(Batch& batch) {
    const int kept = inPlace_ ? sink_.commit(batch) : batch.written;
    batch.taken.store(kept, std::memory_order_release);
    batch.owner->notify();
    end_.lastMatch += static_cast<std::uint64_t>(kept);
    if (kept < batch.offered) {
      end_.sinkRefused = true;
      stopped_ = true;
    }
  }

  void look(Clock::time_point now) {
    const int interrupts = interruptRequests();
    if (interrupts > interruptsSeen_) {
      interruptsSeen_ = interrupts;
      end_.interrupted = true;
      if (interrupts == 1) {
        // No new batch is claimed; those claimed are still played and taken.
        batchEnd_ = std::min(batchEnd_, engine_.ring.close());
      } else {
        stopped_ = true;
      }
    }
    if (now - lastLook_ < PollInterval && !stopped_) {
      return;
    }
    lastLook_ = now;
    for (HungGame& game : watchdog_.look(now)) {
      const Pairing pairing = pairingOfMatch(engine_.settings.pairings, game.match);
      // Side 1 answers the odd moves; the second game exchanges the sides.
      const bool firstSide = game.judged % 2 == 0;
      game.team = firstSide == (game.game == 1) ? pairing.first : pairing.second;
      hungWorkers_.push_back(game.worker);
      Batch* batch = engine_.workers[game.worker]->current();
      if (!hung_ || batch->number < hungBatch_->number) {
        hung_ = true;
        hungBatch_ = batch;
        end_.hung = game;
      }
      batchEnd_ = std::min(batchEnd_, engine_.ring.close());
    }
    progress_.update((end_.lastMatch - firstMatch_ + 1) * GamesPerMatch, now);
  }

  Engine& engine_;
  BatchSink& sink_;
  Watchdog watchdog_;
  ProgressLine progress_;
  std::uint64_t firstMatch_;
  std::uint64_t next_ = 0;
  std::uint64_t batchEnd_;
  const bool inPlace_;
  const bool spareCore_;
  // Placed and not yet taken, in match order.
  std::deque<Batch*> placed_;
  // No more batches are placed: the sink refused a match, or a player hung.
  bool placingStopped_ = false;
  RunEnd end_;
  bool stopped_ = false;
  int interruptsSeen_ = 0;
  bool hung_ = false;
  Batch* hungBatch_ = nullptr;
  std::vector<std::size_t> hungWorkers_;
  Clock::time_point lastLook_ = Clock::now();
};

// The run; its statistics are counted only when `statistics` keeps them.
RunEnd play(const RunSettings& settings, BatchSink& sink, Statistics* statistics) {
  const auto start = Clock::now();
  WorkerSettings work;
  work.countStatistics = statistics != nullptr;
  work.plan = settings.plan;
  work.pairings = pairings(settings.plan);
  work.firstMatch = settings.firstMatch;
  const std::uint64_t planEnd = work.pairings.size() * settings.plan.matchesPerPairing;
  work.lastMatch = settings.lastMatch == 0 ? planEnd : std::min(settings.lastMatch, planEnd);
  work.formatRecords = settings.formatRecords;
  work.formatPgn = settings.formatPgn;
  work.roster = settings.roster != nullptr ? settings.roster : &builtInRoster();
  work.writer = sink.writesInPlace() ? &sink : nullptr;
  work.analysis = settings.analysis;
  work.live = settings.live;
  work.clocks = settings.clocks;
  RunEnd end;
  end.lastMatch = settings.firstMatch - 1;
  if (settings.firstMatch > work.lastMatch) {
    sink.finish();
    return end;
  }
  const std::uint64_t lastMatch = work.lastMatch;
  work.matchesPerBatch =
      settings.matchesPerBatch > 0
          ? std::min(settings.matchesPerBatch, MatchesPerBatch)
          : matchesPerBatch(lastMatch - settings.firstMatch + 1, std::max(1, settings.threads));
  const auto length = static_cast<std::uint64_t>(work.matchesPerBatch);
  const std::uint64_t batches = (lastMatch - settings.firstMatch + length) / length;
  const int workerCount = static_cast<int>(std::clamp<std::uint64_t>(
      static_cast<std::uint64_t>(std::max(1, settings.threads)), 1, batches));
  const auto engine =
      std::make_shared<Engine>(std::move(work), batches, workerCount,
                               statistics != nullptr ? statistics->teams() : settings.plan.teams);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < engine->workers.size(); ++i) {
    threads.emplace_back([engine, i] { engine->workers[i]->run(); });
  }
  Collector collector(*engine, sink, settings, lastMatch);
  end = collector.run();
  for (std::size_t i = 0; i < threads.size(); ++i) {
    Worker& worker = *engine->workers[i];
    if (collector.isHung(i) && worker.abandon(statistics)) {
      // Left in its game until the process ends; it touches nothing the caller keeps.
      threads[i].detach();
    } else {
      threads[i].join();
      if (statistics != nullptr) {
        worker.addStatistics(*statistics);
      }
    }
  }
  // No thread writes any more: the joined ones are gone, the abandoned ones never count
  // (and so never write) again.
  sink.finish();
  end.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return end;
}

}  // namespace

int MatchByMatch::take(const Batch& batch, int matches) {
  for (int i = 0; i < matches; ++i) {
    if (!each_(batch.games[static_cast<std::size_t>(i)])) {
      return i + 1;
    }
  }
  return matches;
}

RunEnd playMatches(const RunSettings& settings, BatchSink& sink, Statistics& statistics) {
  return play(settings, sink, &statistics);
}

RunEnd playMatches(const RunSettings& settings, BatchSink& sink) {
  return play(settings, sink, nullptr);
}

}  // namespace mill::arena
