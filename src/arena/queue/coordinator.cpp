#include "arena/queue/coordinator.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "arena/queue/coordinator_threads.h"
#include "arena/run/progress.h"
#include "arena/run/signals.h"
#include "io/message_text.h"
#include "platform/cores.h"

namespace mill::arena::queue {

namespace {

// Results and checks waited for at a time before the coordinator looks about again (Ctrl-C,
// its hold).
constexpr int ResultWaitMs = 200;
// A chunk's results kept waiting at once: more for the same chunk are refused.
constexpr std::size_t MaxResultsPerChunk = 4;
// Threads that check results: checking a game costs about a tenth of playing it, so a few
// keep up with many workers.
constexpr int MostCheckThreads = 8;
// A chunk handed out by default takes a worker at least about this long to play, once
// the time its matches take is known.
constexpr std::chrono::milliseconds ShortestChunk{50};
// How often the workers on the queue are counted, for the chunks out at once.
constexpr std::chrono::milliseconds WorkersCountedEvery{500};
// The batch without its first `matches` matches (an earlier coordinator of the run wrote
// them).
void dropFirstMatches(Batch& batch, int matches) {
  const auto cut = [&](BatchText& text, std::array<std::size_t, MatchesPerBatch>& ends) {
    const std::size_t from = ends[static_cast<std::size_t>(matches - 1)];
    const std::string rest(std::string_view(text).substr(from));
    text.clear();
    text.added(std::copy(rest.begin(), rest.end(), text.end(rest.size())));
    for (int i = matches; i < batch.matches; ++i) {
      ends[static_cast<std::size_t>(i - matches)] = ends[static_cast<std::size_t>(i)] - from;
    }
  };
  cut(batch.records, batch.recordEnds);
  cut(batch.pgn, batch.pgnEnds);
  std::move(batch.games.begin() + matches, batch.games.begin() + batch.matches,
            batch.games.begin());
  batch.firstMatch += static_cast<std::uint64_t>(matches);
  batch.matches -= matches;
}

}  // namespace

Coordinator::Coordinator(QueueOptions options, Redis redis, std::future<std::string> build)
    : options_(std::move(options)), redis_(std::move(redis)), buildComing_(std::move(build)) {}

Coordinator::~Coordinator() = default;

std::optional<std::string> Coordinator::connect() {
  return redis_.connect();
}

void Coordinator::refuse(const Entry& entry, const std::string& why) {
  const std::string* worker = entry.field("worker");
  refuse(entry.id, worker == nullptr ? std::string() : *worker, why);
}

void Coordinator::refuse(const std::string& id, const std::string& worker, const std::string& why) {
  std::fprintf(stderr, "mill-arena: refused a result from the queue (entry %s, worker %s): %s\n",
               io::escapedText(id).c_str(),
               worker.empty() ? "unnamed" : io::quotedText(worker).c_str(), why.c_str());
  redis_.command({"XDEL", keys_.results(), id});
}

void Coordinator::readWhatIsThere() {
  // Chunks an earlier coordinator of the run handed out: those still to come in count as
  // handed out, so that their results are taken.
  std::string from = "-";
  while (true) {
    const auto entries =
        entryList(redis_.command({"XRANGE", keys_.chunks(), from, "+", "COUNT", "1000"}));
    for (const Entry& entry : entries) {
      auto chunk = readChunk(entry, keys_.id, totalMatches(plan_));
      const auto* range = std::get_if<ChunkRange>(&chunk);
      if (range == nullptr || range->last < next_) {
        redis_.command({"XDEL", keys_.chunks(), entry.id});
        continue;
      }
      Pending& pending = pending_[range->first];
      pending.range = *range;
      pending.chunkIds.push_back(entry.id);
      handNext_ = std::max(handNext_, range->last + 1);
    }
    if (entries.size() < 1000) {
      break;
    }
    from = "(" + entries.back().id;
  }
  // Matches before those chunks that no entry holds any more (records older than the
  // queue's state): handed out again.
  std::vector<ChunkRange> gaps;
  std::uint64_t at = next_;
  for (const auto& [first, pending] : pending_) {
    for (; at < first; at = std::min(first - 1, at + chunk_ - 1) + 1) {
      gaps.push_back({at, std::min(first - 1, at + chunk_ - 1)});
    }
    at = std::max(at, pending.range.last + 1);
  }
  for (const ChunkRange& gap : gaps) {
    Pending& pending = pending_[gap.first];
    pending.range = gap;
    handOutAgain(pending);
  }
  // Results already there, for those chunks.
  while (true) {
    auto entries = entryList(redis_.command({"XRANGE", keys_.results(), "(" + lastResultId_, "+",
                                             "COUNT", std::to_string(ResultsPerRead)}));
    for (Entry& entry : entries) {
      lastResultId_ = entry.id;
      arrived(std::move(entry));
    }
    if (entries.size() < static_cast<std::size_t>(ResultsPerRead)) {
      break;
    }
  }
}

void Coordinator::arrived(Entry entry) {
  if (buildComing_.valid()) {
    build_ = buildComing_.get();
  }
  const std::string* owner = entry.field("run");
  if (owner == nullptr || *owner != keys_.id) {
    refuse(entry, owner == nullptr ? "it names no run"
                                   : "it is for run " + io::quotedText(*owner) + ", not this one");
    return;
  }
  const std::string* first = entry.field("first");
  const std::string* last = entry.field("last");
  const auto a = first ? replyNumber(*first) : std::nullopt;
  const auto b = last ? replyNumber(*last) : std::nullopt;
  if (a && b && *b < placeNext_) {
    // A chunk played twice: the second comes after the first was counted.
    redis_.command({"XDEL", keys_.results(), entry.id});
    return;
  }
  const auto found = a ? pending_.find(*a) : pending_.end();
  if (!b || found == pending_.end() || found->second.range.last != *b) {
    refuse(entry, "it names no chunk handed out and still to come in");
    return;
  }
  if (found->second.results.size() >= MaxResultsPerChunk) {
    refuse(entry, "the chunk has more results waiting than it could have");
    return;
  }
  // Checked while the chunks before it come in: one of its matches still to come, picked
  // where the worker cannot foresee, is played again.
  const ChunkRange range = found->second.range;
  if (found->second.handedAt) {
    const double seconds =
        std::chrono::duration<double>(Redis::Clock::now() - *found->second.handedAt).count() /
        static_cast<double>(range.matches());
    fastestMatchSeconds_ = std::min(fastestMatchSeconds_.value_or(seconds), seconds);
  }
  std::uniform_int_distribution<std::uint64_t> pick(std::max(placeNext_, range.first), range.last);
  const std::uint64_t spot = pick(spotChecks_);
  const std::string* worker = entry.field("worker");
  Pending::Result result{entry.id, worker == nullptr ? std::string() : *worker, {}};
  // The run's plan, its name and the store stay as they are while the run is played.
  CheckPool::Check check(
      [this, entry = std::move(entry), range, spot]() -> std::variant<CheckedChunk, std::string> {
        auto checked = checkResult(
            entry, keys_.id, build_, plan_, all_,
            [&](const ChunkRange& handed) { return handed == range; }, store_.get());
        if (auto* good = std::get_if<CheckedChunk>(&checked)) {
          if (auto differs = replayDiffers(plan_, *good, spot)) {
            store_->giveBack(good->batches);
            return *differs;
          }
        }
        return checked;
      });
  result.checked = check.get_future();
  checks_->add(std::move(check));
  found->second.results.push_back(std::move(result));
}

void Coordinator::reconcile() {
  putRunOnQueue();
  std::set<std::string> there;
  std::string from = "-";
  while (true) {
    const auto entries =
        entryList(redis_.command({"XRANGE", keys_.chunks(), from, "+", "COUNT", "1000"}));
    for (const Entry& entry : entries) {
      there.insert(entry.id);
    }
    if (entries.size() < 1000) {
      break;
    }
    from = "(" + entries.back().id;
  }
  for (auto& [first, pending] : pending_) {
    std::erase_if(pending.chunkIds, [&](const std::string& id) { return !there.contains(id); });
    if (pending.chunkIds.empty() && pending.results.empty()) {
      handOutAgain(pending);
    }
  }
}

void Coordinator::countWorkers() {
  // The workers that asked the queue for a chunk within the time a claim lasts: one that
  // left said so, one killed is soon past it.
  const Reply consumers = redis_.command({"XINFO", "CONSUMERS", keys_.chunks(), WorkerGroup});
  std::size_t seen = 0;
  for (const Reply& consumer : consumers.elements) {
    for (std::size_t i = 0; i + 1 < consumer.elements.size(); i += 2) {
      if (consumer.elements[i].text == "idle" &&
          consumer.elements[i + 1].integer < options_.claimTimeout.count()) {
        ++seen;
      }
    }
  }
  workers_ = seen;
  workersCounted_ = Redis::Clock::now();
}

std::size_t Coordinator::ahead() {
  if (options_.ahead > 0) {
    return static_cast<std::size_t>(options_.ahead);
  }
  if (plan_.sprt) {
    return DefaultTestAhead;
  }
  // Counted again at each look until the first workers show up (they do so with their first
  // claim, once the run is on the queue), so that the chunks out at the start keep them all
  // busy.
  if (workers_ == 0 || Redis::Clock::now() - workersCounted_ > WorkersCountedEvery) {
    countWorkers();
  }
  return std::clamp<std::size_t>(AheadPerWorker * workers_, DefaultAhead, MaxAhead);
}

std::uint64_t Coordinator::chunkSize() const {
  if (options_.chunk != 0) {
    return options_.chunk;
  }
  const std::uint64_t left = lastMatch_ - handNext_ + 1;
  const std::uint64_t shares =
      std::max<std::uint64_t>(ChunkShares, ChunkSharesPerWorker * workers_);
  // Not below what a worker plays in some tens of milliseconds, once that is known: a
  // chunk handed out costs a worker a few milliseconds of its time.
  const auto least = static_cast<std::uint64_t>(
      fastestMatchSeconds_ ? std::chrono::duration<double>(ShortestChunk).count() /
                                 std::max(*fastestMatchSeconds_, 1e-9)
                           : 1.0);
  return std::clamp<std::uint64_t>(std::max(left / shares, least), 1, chunk_);
}

void Coordinator::handOut() {
  const std::size_t most = ahead();
  // Handed out together, in one trip to the queue.
  std::vector<ChunkRange> ranges;
  std::vector<std::vector<std::string>> adds;
  while (pending_.size() + flights_.size() + ranges.size() < most && handNext_ <= lastMatch_) {
    const ChunkRange range{handNext_, std::min(lastMatch_, handNext_ + chunkSize() - 1)};
    ranges.push_back(range);
    adds.push_back(handOutCommand(range));
    handNext_ = range.last + 1;
  }
  const std::vector<Reply> added = redis_.commands(adds);
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    Pending& pending = pending_[ranges[k].first];
    pending.range = ranges[k];
    pending.handedAt = Redis::Clock::now();
    if (added[k].kind == Reply::Kind::Text) {
      pending.chunkIds.push_back(added[k].text);
    }
  }
}

std::vector<std::string> Coordinator::handOutCommand(const ChunkRange& range) const {
  std::vector<std::string> words = {"XADD", keys_.chunks(), "*"};
  for (std::string& field : chunkFields(keys_.id, range)) {
    words.push_back(std::move(field));
  }
  return words;
}

void Coordinator::handOutAgain(Pending& pending) {
  const Reply added = redis_.command(handOutCommand(pending.range));
  if (added.kind == Reply::Kind::Text) {
    pending.chunkIds.push_back(added.text);
  }
  std::fprintf(stderr, "mill-arena: handing matches %llu to %llu out again\n",
               static_cast<unsigned long long>(pending.range.first),
               static_cast<unsigned long long>(pending.range.last));
}

bool Coordinator::frontChecked() const {
  if (pending_.empty()) {
    return false;
  }
  const Pending& pending = pending_.begin()->second;
  return pending.range.first <= placeNext_ && !pending.results.empty() &&
         pending.results.front().checked.wait_for(std::chrono::seconds(0)) ==
             std::future_status::ready;
}

bool Coordinator::placeReady(BatchSink& sink) {
  Pending& pending = pending_.begin()->second;
  std::optional<CheckedChunk> chunk;
  while (frontChecked()) {
    auto checked = pending.results.front().checked.get();
    if (auto* good = std::get_if<CheckedChunk>(&checked)) {
      chunk = std::move(*good);
      break;
    }
    refuse(pending.results.front().id, pending.results.front().worker,
           std::get<std::string>(checked));
    pending.results.erase(pending.results.begin());
    if (pending.results.empty()) {
      handOutAgain(pending);
    }
  }
  if (!chunk) {
    return true;
  }
  // The chunk's matches from the next one on, a batch at a time, as a run's own threads
  // hand them over: placed here in match order, written on the checking threads, taken
  // back here once written.
  Flight& flight = flights_.emplace_back();
  flight.whole = placeNext_ == chunk->range.first;
  flight.chunk = std::move(*chunk);
  for (const Pending::Result& result : pending.results) {
    flight.resultIds.push_back(result.id);
  }
  flight.chunkIds = std::move(pending.chunkIds);
  pending_.erase(pending_.begin());
  for (const std::unique_ptr<Batch>& held : flight.chunk.batches) {
    Batch& batch = *held;
    const auto last = batch.firstMatch + static_cast<std::uint64_t>(batch.matches) - 1;
    if (last < placeNext_) {
      continue;
    }
    if (batch.firstMatch < placeNext_) {
      dropFirstMatches(batch, static_cast<int>(placeNext_ - batch.firstMatch));
    }
    const int count = batch.matches;
    batch.played.store(count);
    batch.offered = count;
    if (inPlace_) {
      sink.place(batch, count);
      batch.writeState.store(batch.placed > 0 ? Batch::Placed : Batch::Written);
      if (batch.placed == 0) {
        batch.written = 0;
      }
    } else {
      batch.placed = sink.take(batch, count);
      batch.written = batch.placed;
      batch.writeState.store(Batch::Written);
    }
    flight.placed.push_back(&batch);
    placeNext_ += static_cast<std::uint64_t>(batch.placed);
    if (batch.placed < count) {
      flight.cut = true;
      break;
    }
  }
  if (inPlace_) {
    // The batches live as long as the flight, which waits for each to be written.
    checks_->write([&sink, batches = flight.placed] {
      for (Batch* batch : batches) {
        if (batch->writeState.load(std::memory_order_relaxed) == Batch::Placed) {
          sink.write(*batch, true);
          batch->writeState.store(Batch::Written, std::memory_order_release);
        }
      }
    });
  }
  return !flight.cut;
}

bool Coordinator::commitWritten(BatchSink& sink, Statistics& statistics) {
  const bool goesOn = commitFlights(sink, statistics);
  // The entries of the chunks taken whole leave the queue together, in one trip to it.
  std::vector<std::vector<std::string>> deletions;
  const auto forget = [&](const std::string& stream, std::vector<std::string>& ids) {
    if (!ids.empty()) {
      std::vector<std::string> words = {"XDEL", stream};
      words.insert(words.end(), ids.begin(), ids.end());
      deletions.push_back(std::move(words));
      ids.clear();
    }
  };
  forget(keys_.results(), doneResults_);
  forget(keys_.chunks(), doneChunks_);
  redis_.commands(deletions);
  return goesOn;
}

bool Coordinator::commitFlights(BatchSink& sink, Statistics& statistics) {
  while (!flights_.empty()) {
    Flight& flight = flights_.front();
    bool refused = false;
    while (flight.committed < flight.placed.size()) {
      Batch& batch = *flight.placed[flight.committed];
      if (batch.writeState.load(std::memory_order_acquire) != Batch::Written) {
        return true;
      }
      const int kept = inPlace_ ? sink.commit(batch) : batch.written;
      // Counted as the check added them up when the sink keeps all the chunk's matches,
      // each kept one else.
      if (!flight.whole) {
        for (int i = 0; i < kept; ++i) {
          const auto slot = static_cast<std::size_t>(i);
          statistics.addMatch(batch.games[slot][0], batch.games[slot][1], batch.prints[slot]);
        }
      }
      next_ += static_cast<std::uint64_t>(kept);
      ++flight.committed;
      if (kept < batch.offered) {
        refused = true;
        break;
      }
    }
    CheckedChunk& chunk = flight.chunk;
    if (flight.whole && !refused) {
      statistics.merge(chunk.statistics);
    } else if (flight.whole) {
      for (std::uint64_t k = 0; k < next_ - chunk.range.first; ++k) {
        statistics.addMatch(chunk.games(k)[0], chunk.games(k)[1], chunk.print(k));
      }
    }
    if (refused) {
      // Every batch placed after the one cut short is written, or being written: the
      // flight, and so its batches, stay until the run ends.
      return false;
    }
    store_->giveBack(chunk.batches);
    // In whole: its results and its entries leave the queue.
    doneResults_.insert(doneResults_.end(), flight.resultIds.begin(), flight.resultIds.end());
    doneChunks_.insert(doneChunks_.end(), flight.chunkIds.begin(), flight.chunkIds.end());
    flights_.pop_front();
  }
  return true;
}

RunEnd Coordinator::play(const RunSettings& settings, BatchSink& sink, Statistics& statistics) {
  const auto started = Redis::Clock::now();
  plan_ = settings.plan;
  all_ = pairings(plan_);
  keys_.id = runId(plan_);
  const std::uint64_t total = totalMatches(plan_);
  lastMatch_ = settings.lastMatch == 0 ? total : std::min(settings.lastMatch, total);
  chunk_ = options_.chunk != 0 ? options_.chunk : plan_.sprt ? DefaultTestChunk : DefaultChunk;
  next_ = settings.firstMatch;
  placeNext_ = next_;
  handNext_ = next_;
  inPlace_ = sink.writesInPlace();
  RunEnd end;
  end.lastMatch = next_ - 1;
  ProgressLine progress(settings.progress, (lastMatch_ - next_ + 1) * GamesPerMatch,
                        settings.progressStatus, settings.progressWatch);
  const std::uint64_t firstMatch = next_;
  bool finished = false;
  try {
    store_ = std::make_unique<BatchStore>(settings.formatPgn);
    events_ = std::make_unique<CoordinatorEvents>();
    checks_ =
        std::make_unique<CheckPool>(std::clamp(usableCores() / 2, 1, MostCheckThreads), *events_);
    holdRun();
    redis_.command({"DEL", keys_.stop()});
    putRunOnQueue();
    readWhatIsThere();
    reader_ =
        std::make_unique<ResultReader>(redis_.another(), keys_.results(), lastResultId_, *events_);
    // A connection made again, on either side, may be to a server that lost some of what
    // it had.
    const auto connections = [&] { return redis_.connections() + reader_->connections(); };
    connections_ = connections();
    bool placing = true;
    while (true) {
      handOut();
      const std::uint64_t before = next_;
      const std::uint64_t seen = events_->count();
      bool refused = !commitWritten(sink, statistics);
      while (!refused && placing && frontChecked()) {
        placing = placeReady(sink);
        refused = !commitWritten(sink, statistics);
        handOut();
      }
      if (next_ != before) {
        progress.update((next_ - firstMatch) * GamesPerMatch, Redis::Clock::now());
      }
      if (refused) {
        end.sinkRefused = true;
      }
      if (end.sinkRefused || next_ > lastMatch_) {
        finished = true;
        break;
      }
      if (interruptRequests() > 0) {
        // The matches placed are still taken, once written; no more are placed.
        placing = false;
        end.interrupted = true;
        if (flights_.empty()) {
          break;
        }
      }
      renewHold();
      if (connections() != connections_) {
        connections_ = connections();
        reconcile();
      }
      std::vector<Entry> entries = reader_->take();
      for (Entry& entry : entries) {
        lastResultId_ = entry.id;
        arrived(std::move(entry));
      }
      if (entries.empty()) {
        events_->waitForMore(seen, std::chrono::milliseconds(ResultWaitMs));
      }
    }
    reader_->stop(redis_);
    reader_.reset();
    if (finished) {
      leave();
    } else {
      redis_.command({"DEL", keys_.coordinator()});
    }
  } catch (const QueueLost& lost) {
    problem_ = std::string(lost.what()) +
               "; the records hold the matches before, and --resume goes on from them";
    end.interrupted = true;
  }
  reader_.reset();
  checks_.reset();
  progress.clear();
  end.lastMatch = next_ - 1;
  end.interrupted = end.interrupted || end.sinkRefused;
  sink.finish();
  end.seconds = std::chrono::duration<double>(Redis::Clock::now() - started).count();
  return end;
}

}  // namespace mill::arena::queue
