#include "arena/run/worker.h"

#include "arena/run/runner.h"
#include "frontends/scripted.h"
#include "host/match.h"
#include "platform/graphics.h"

namespace mill::arena {

namespace {

// How long a worker sleeps at most before it looks again whether its batches were taken.
constexpr auto TakenPoll = std::chrono::milliseconds(50);

}  // namespace

Worker::Worker(const WorkerSettings& settings, WorkRing& ring, const std::vector<int>& tableTeams,
               int number)
    : settings_(settings), ring_(ring), number_(number), statistics_(tableTeams) {
  if (settings.analysis != nullptr) {
    analyser_.emplace(*settings.analysis);
  }
  lineRoom_ = text_.lineRoom(analyser_.has_value());
  pgnRoom_ = text_.pgnRoom(analyser_.has_value());
}

Batch& Worker::batchIn(std::size_t slot) {
  // Made when the slot is first played into, so that a short run (a match played again, a
  // chunk of a run on many machines) asks for no more memory than its batches need.
  std::unique_ptr<Batch>& batch = batches_[slot];
  if (batch == nullptr) {
    const auto games = static_cast<std::size_t>(GamesPerMatch * settings_.matchesPerBatch);
    batch = std::make_unique<Batch>();
    batch->owner = &wakeup_;
    if (settings_.formatRecords) {
      batch->records.allocate(lineRoom_ * games);
    }
    if (settings_.formatPgn) {
      batch->pgn.allocate(pgnRoom_ * games);
    }
  }
  return *batch;
}

void Worker::run() {
  HeadlessFrontEnd frontEnd;
  installFrontEnd(&frontEnd);
  // Nobody looks at the board: the host plays exactly as on a screen, without the cost.
  setDrawing(false);
  MatchHost host(*settings_.roster);
  host.timeGamesWith(settings_.clocks.control);
  for (const auto& [team, control] : settings_.clocks.teams) {
    host.timeTeamWith(team, control);
  }
  host.measureMoves(settings_.clocks.measure);
  host_ = &host;
  recorder_ = std::make_unique<MatchRecorder>(settings_.plan.seed, frontEnd, heart_);
  recorder_->attach(host);
  recorder_->showIn(settings_.live.get(), number_);
  settings_.roster->initialiseModules();
  while (true) {
    const std::size_t slot = nextBatch_;
    nextBatch_ = (nextBatch_ + 1) % BatchesPerWorker;
    if (!waitFree(slot)) {
      break;
    }
    const std::optional<std::uint64_t> number = ring_.claim();
    if (!number) {
      break;
    }
    Batch& batch = batchIn(slot);
    play(batch, *number);
    out_[slot] = true;
    ring_.publish(&batch);
  }
  // What is still out is counted once taken; the collecting thread takes it or ends the run.
  for (std::size_t slot = 0; slot < BatchesPerWorker; ++slot) {
    if (!waitFree(slot)) {
      break;
    }
  }
  // The run may have ended between a look at a batch (not yet taken) and the look at the
  // run: once it has, one more look counts every batch as it was taken.
  settle(false);
  recorder_.reset();
  host_ = nullptr;
  heart_.done.store(true, std::memory_order_release);
  ring_.published.notify();
}

void Worker::play(Batch& batch, std::uint64_t number) {
  batch.number = number;
  const auto length = static_cast<std::uint64_t>(settings_.matchesPerBatch);
  batch.firstMatch = settings_.firstMatch + number * length;
  batch.matches =
      static_cast<int>(std::min<std::uint64_t>(length, settings_.lastMatch - batch.firstMatch + 1));
  batch.records.clear();
  batch.pgn.clear();
  batch.played.store(0, std::memory_order_relaxed);
  batch.taken.store(Batch::Pending, std::memory_order_relaxed);
  batch.writeState.store(Batch::Unplaced, std::memory_order_relaxed);
  current_.store(&batch, std::memory_order_release);
  heart_.busy.store(true, std::memory_order_relaxed);
  // Once the run takes no more batches (its tests have their verdicts, or it was stopped),
  // the rest of this one would never count.
  for (int i = 0; i < batch.matches && !ring_.finished(); ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::uint64_t match = batch.firstMatch + index;
    const Pairing pairing = pairingOfMatch(settings_.pairings, match);
    MatchGames& games = batch.games[index];
    recorder_->startMatch(match, games);
    host_->chooseTeams(pairing.first, pairing.second);
    if (settings_.plan.openings.any()) {
      host_->openGamesWith(openingOfMatch(settings_.plan, settings_.pairings, match));
    }
    host_->playMatch();
    if (analyser_) {
      for (GameRecord& record : games) {
        analyser_->analyse(record);
      }
    }
    if (settings_.countStatistics) {
      batch.prints[index] = matchPrint(games[0], games[1]);
    }
    if (settings_.formatRecords) {
      for (const GameRecord& record : games) {
        batch.records.added(text_.writeLine(batch.records.end(lineRoom_), record));
      }
    }
    if (settings_.formatPgn) {
      for (const GameRecord& record : games) {
        batch.pgn.added(text_.writePgn(batch.pgn.end(pgnRoom_), record));
      }
    }
    batch.recordEnds[index] = batch.records.size();
    batch.pgnEnds[index] = batch.pgn.size();
    batch.played.store(i + 1, std::memory_order_release);
  }
  heart_.busy.store(false, std::memory_order_relaxed);
}

bool Worker::waitFree(std::size_t slot) {
  while (true) {
    const std::uint32_t seen = wakeup_.epoch();
    // Before it sleeps, it writes what it must even when that means waiting for the files.
    if (!settle(out_[slot])) {
      return false;
    }
    if (!out_[slot]) {
      return !ring_.finished();
    }
    // This worker can go on only once the collecting thread has taken what it handed in.
    ring_.published.notify();
    wakeup_.wait(seen, TakenPoll);
  }
}

bool Worker::settle(bool waitForFiles) {
  int idle = Idle;
  if (!countState_.compare_exchange_strong(idle, Counting, std::memory_order_acquire)) {
    return false;
  }
  const bool finished = ring_.finished();
  for (std::size_t slot = 0; slot < BatchesPerWorker; ++slot) {
    if (!out_[slot]) {
      continue;
    }
    Batch& batch = *batches_[slot];
    int placed = Batch::Placed;
    // Once the run is over nothing more is taken, and so nothing more written. What cannot
    // be written now (another thread writes the same file) is left for the next look.
    if (settings_.writer != nullptr && !finished &&
        batch.writeState.load(std::memory_order_relaxed) == Batch::Placed &&
        batch.writeState.compare_exchange_strong(placed, Batch::Writing,
                                                 std::memory_order_acquire)) {
      const bool done = settings_.writer->write(batch, waitForFiles);
      batch.writeState.store(done ? Batch::Written : Batch::Placed, std::memory_order_release);
    }
    if (finished || batch.taken.load(std::memory_order_acquire) != Batch::Pending) {
      count(slot, statistics_);
      out_[slot] = false;
    }
  }
  countState_.store(Idle, std::memory_order_release);
  return true;
}

void Worker::count(std::size_t slot, Statistics& into) {
  if (!settings_.countStatistics) {
    return;
  }
  const Batch& batch = *batches_[slot];
  const int taken = batch.taken.load(std::memory_order_acquire);
  for (int i = 0; i < taken; ++i) {
    const MatchGames& games = batch.games[static_cast<std::size_t>(i)];
    into.addMatch(games[0], games[1], batch.prints[static_cast<std::size_t>(i)]);
  }
}

bool Worker::abandon(Statistics* into) {
  int idle = Idle;
  if (!countState_.compare_exchange_strong(idle, Abandoned, std::memory_order_acquire)) {
    return false;
  }
  if (into == nullptr) {
    return true;
  }
  into->merge(statistics_);
  const Batch* hung = current();
  for (std::size_t slot = 0; slot < BatchesPerWorker; ++slot) {
    if (out_[slot] || (batches_[slot] != nullptr && batches_[slot].get() == hung)) {
      count(slot, *into);
    }
  }
  return true;
}

}  // namespace mill::arena
