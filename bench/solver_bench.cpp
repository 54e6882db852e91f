// The solver: the whole solve of the game on every core (peak memory as a counter), loading
// the tables, and lookups in them once loaded. The lookups read the tables from $MILL_TABLES, else
// from the cache folder mill-solve writes to; run mill-solve first. Run from a Release build.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "solver/solve.h"
#include "solver/table_file.h"

namespace {

using namespace mill::solver;

std::filesystem::path tablesDir() {
  if (const char* dir = std::getenv("MILL_TABLES"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return defaultTablesFolder();
}

void solveWholeGame(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(solve(Variant{}, nullptr));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(solveWholeGame)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

const Solution* loaded(benchmark::State& state) {
  static const std::unique_ptr<Solution> tables = [] {
    try {
      return loadTables(tablesDir(), Variant{});
    } catch (const TableError&) {
      return std::unique_ptr<Solution>();
    }
  }();
  if (!tables) {
    state.SkipWithError("no tables; run mill-solve or set MILL_TABLES");
  }
  return tables.get();
}

// Mapping both files and checking them, as every program that reads the tables does first;
// the files are in the page cache after the first iteration.
void loadWholeTables(benchmark::State& state) {
  if (loaded(state) == nullptr) {
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(loadTables(tablesDir(), Variant{}));
  }
}
BENCHMARK(loadWholeTables)->Unit(benchmark::kMillisecond)->UseRealTime();

// Positions reached by random legal moves, with their move numbers, to look up.
struct Sample {
  Mask own;
  Mask opp;
  int moveNo;
};
std::vector<Sample> samples(const Solution& solution, bool sliding) {
  std::mt19937 random(80);
  std::vector<Sample> found;
  while (found.size() < 4096) {
    mill::Board board;
    for (int moveNo = 1; moveNo <= 80; ++moveNo) {
      const Sides sides = sidesOf(board, moveNo);
      if (sliding == (moveNo > 18)) {
        found.push_back({sides.own, sides.opp, moveNo});
      }
      const std::vector<MoveValue> moves = solution.moves(board, moveNo);
      if (moves.empty()) {
        break;
      }
      const MoveValue& move = moves[random() % moves.size()];
      const auto side = static_cast<std::uint8_t>(moveNo % 2 == 1 ? 1 : 2);
      if (move.value == Value{Outcome::Win, 1}) {
        break;
      }
      if (move.to != 0) {
        board[move.from] = mill::Empty;
      }
      board[move.to != 0 ? move.to : move.from] = side;
    }
  }
  return found;
}

// Runs `query` on sample positions of one phase, one position an iteration.
template <typename Query>
void overSamples(benchmark::State& state, bool sliding, Query&& query) {
  const Solution* solution = loaded(state);
  if (solution == nullptr) {
    return;
  }
  const std::vector<Sample> positions = samples(*solution, sliding);
  std::size_t next = 0;
  for (auto _ : state) {
    const Sample& p = positions[next++ % positions.size()];
    benchmark::DoNotOptimize(query(*solution, p));
  }
}

Value valueOf(const Solution& solution, const Sample& p) {
  return solution.value(p.own, p.opp, p.moveNo);
}

void lookUpSliding(benchmark::State& state) {
  overSamples(state, true, valueOf);
}
void lookUpPlacing(benchmark::State& state) {
  overSamples(state, false, valueOf);
}
void valueEveryMove(benchmark::State& state) {
  overSamples(state, true, [](const Solution& solution, const Sample& p) {
    return solution.moves(p.own, p.opp, p.moveNo);
  });
}
BENCHMARK(lookUpSliding);
BENCHMARK(lookUpPlacing);
BENCHMARK(valueEveryMove);

}  // namespace

BENCHMARK_MAIN();
