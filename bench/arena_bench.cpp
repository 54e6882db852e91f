// Games per second of the arena's default round robin, on one thread and on every core,
// without and with records and PGN formatted (not written: mill-arena --bench writes them
// to files, and compares threads with processes). The counter "games" is per second of
// wall time. Run from a Release build. The judged round robin (--analyse) needs the tables
// of the full game where mill-solve puts them; loading them is not counted.
#include <benchmark/benchmark.h>

#include <thread>

#include "arena/bench.h"
#include "arena/run/runner.h"
#include "solver/table_file.h"

namespace {

// Games each thread plays per iteration.
constexpr std::uint64_t GamesPerThread = 100'000;

class Counter : public mill::arena::BatchSink {
 public:
  std::uint64_t bytes = 0;
  int take(const mill::arena::Batch& batch, int matches) override {
    bytes += batch.records.size() + batch.pgn.size();
    return matches;
  }
};

// The tables of the full game, loaded once; nullptr when mill-solve has not made them.
const mill::solver::Solution* gameTables() {
  static const std::unique_ptr<mill::solver::Solution> tables = [] {
    const auto dir = mill::solver::defaultTablesFolder();
    return mill::solver::tablesPresent(dir, mill::solver::Variant{})
               ? mill::solver::loadTables(dir, mill::solver::Variant{})
               : nullptr;
  }();
  return tables.get();
}

void playRoundRobin(benchmark::State& state, bool withRecords, bool judged = false) {
  const int threads = static_cast<int>(state.range(0));
  const std::size_t pairingCount = mill::arena::pairings(mill::arena::benchPlan(1)).size();
  const std::uint64_t matches = std::max<std::uint64_t>(
      1, GamesPerThread * static_cast<std::uint64_t>(threads) / mill::GamesPerMatch / pairingCount);
  mill::arena::RunSettings settings;
  settings.plan = mill::arena::benchPlan(matches);
  settings.threads = threads;
  settings.formatRecords = withRecords;
  settings.formatPgn = withRecords;
  if (judged) {
    settings.analysis = gameTables();
    if (settings.analysis == nullptr) {
      state.SkipWithError("no tables of the full game (mill-solve makes them)");
      return;
    }
  }
  std::uint64_t games = 0;
  Counter counter;
  for (auto _ : state) {
    mill::arena::Statistics statistics(settings.plan.teams);
    const auto end = mill::arena::playMatches(settings, counter, statistics);
    games += end.lastMatch * mill::GamesPerMatch;
  }
  state.counters["games"] =
      benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
  if (withRecords) {
    state.SetBytesProcessed(static_cast<std::int64_t>(counter.bytes));
  }
}

void threadCounts(benchmark::internal::Benchmark* benchmark) {
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  benchmark->Arg(1);
  if (cores > 1) {
    benchmark->Arg(cores);
  }
  benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}

void RoundRobin(benchmark::State& state) {
  playRoundRobin(state, false);
}
void RoundRobinWithRecords(benchmark::State& state) {
  playRoundRobin(state, true);
}

void RoundRobinJudged(benchmark::State& state) {
  playRoundRobin(state, false, true);
}

BENCHMARK(RoundRobin)->Apply(threadCounts);
BENCHMARK(RoundRobinWithRecords)->Apply(threadCounts);
BENCHMARK(RoundRobinJudged)->Apply(threadCounts);

}  // namespace

BENCHMARK_MAIN();
