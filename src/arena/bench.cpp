#include "arena/bench.h"

#include <sys/resource.h>

#include <algorithm>

#include "arena/options.h"
#include "arena/runner.h"

namespace mill::arena {

namespace {

// Games each thread plays in one measurement: a second or two of work.
constexpr std::uint64_t GamesPerThread = 40'000;
constexpr std::uint64_t BenchSeed = 1;
constexpr double Percent = 100.0;
constexpr double KilobytesPerMegabyte = 1024.0;

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / KilobytesPerMegabyte;
}

}  // namespace

RunPlan benchPlan(std::uint64_t matchesPerPairing) {
  RunPlan plan;
  plan.teams = computerTeams();
  plan.self = plan.teams.size() < 2;
  plan.matchesPerPairing = matchesPerPairing;
  plan.seed = BenchSeed;
  return plan;
}

double gamesPerSecond(const RunPlan& plan, int threads) {
  RunSettings settings;
  settings.plan = plan;
  settings.threads = threads;
  std::uint64_t games = 0;
  const RunEnd end = playMatches(settings, [&](const PlayedMatch&) {
    games += GamesPerMatch;
    return true;
  });
  return end.seconds > 0 ? static_cast<double>(games) / end.seconds : 0;
}

void runBench(int threads, std::FILE* out) {
  const std::size_t pairingCount = pairings(benchPlan(1)).size();
  const auto matchesFor = [&](int threadCount) {
    const std::uint64_t games = GamesPerThread * static_cast<std::uint64_t>(threadCount);
    return std::max<std::uint64_t>(1, games / GamesPerMatch / pairingCount);
  };
  const std::string teams = teamListText(benchPlan(1).teams);
  std::fprintf(out, "mill-arena bench: round robin of teams %s%s, %zu pairings\n", teams.c_str(),
               benchPlan(1).self ? " against itself" : "", pairingCount);
  const double one = gamesPerSecond(benchPlan(matchesFor(1)), 1);
  std::fprintf(out, "  1 thread:   %10.0f games/s\n", one);
  std::fflush(out);
  if (threads > 1) {
    const double many = gamesPerSecond(benchPlan(matchesFor(threads)), threads);
    std::fprintf(out, "  %d threads: %10.0f games/s, %.0f%% of %d times one thread\n", threads,
                 many, Percent * many / (one * threads), threads);
  }
  std::fprintf(out, "  peak memory: %.1f MB\n", peakMegabytes());
}

}  // namespace mill::arena
