/*
 * Measures games per second on one thread, on several threads, and in as many processes of one
 * thread, first without output and then with files, and prints how they compare. measure sizes the
 * plans so that a thread has about the same work in all three. gamesPerSecond plays inside this
 * process through a sink, while processesPerSecond starts copies of the program and waits for
 * them. Both give 0 when the run was not completed.
 */
#include "arena/bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "arena/plan/run_teams.h"
#include "arena/run/batch_output.h"
#include "arena/run/runner.h"
#include "external/command.h"

extern char** environ;

namespace mill::arena {

namespace {

using Clock = std::chrono::steady_clock;

// Games each thread or process plays in one measurement: two seconds or so on one core,
// long enough that starting the threads or processes and the last stragglers do not count.
constexpr std::uint64_t GamesPerThread = 400'000;
constexpr double Percent = 100.0;
constexpr double KilobytesPerMegabyte = 1024.0;

// Covers this process alone, not the copies it started. Linux gives ru_maxrss in kilobytes.
double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / KilobytesPerMegabyte;
}

// Accepts the matches and writes nothing, so that a run without files measures the playing alone.
class Counter : public BatchSink {
 public:
  int take(const Batch& /*batch*/, int matches) override { return matches; }
};

// Rounds down, but to no less than one match: with 2 games a match and 10 pairings, 400,000 games
// give 400,000 / 2 / 10 = 20,000. The rounding can change the number of games, so rates are worked
// out from the matches and not from the number asked for.
std::uint64_t matchesPerPairing(std::uint64_t games) {
  const std::size_t pairingCount = pairings(benchPlan(1)).size();
  return std::max<std::uint64_t>(1, games / GamesPerMatch / pairingCount);
}

std::uint64_t gamesOf(const RunPlan& plan) {
  return totalMatches(plan) * GamesPerMatch;
}

// `count` copies of this program, each playing its own run on one thread.
double processesPerSecond(int count, const std::string& folder) {
  const std::uint64_t matches = matchesPerPairing(GamesPerThread);
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < count; ++i) {
    // The seeds run from 1 to `count`, so that the copies do not all repeat one run.
    std::vector<std::string> command{
        "/proc/self/exe", "--matches", std::to_string(matches), "--seed", std::to_string(i + 1),
        "--threads",      "1"};
    if (!folder.empty()) {
      const std::string name = folder + "/" + std::to_string(i);
      command.insert(command.end(), {"--records", name + ".jsonl", "--pgn", name + ".pgn"});
    }
    commands.push_back(std::move(command));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened in the child, so the copies' reports do not mix with the bench's own output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Started before the first copy, so the time to start them counts as well.
  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (auto& command : commands) {
    std::vector<char*> argv = external::argumentVector(command);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      children.push_back(child);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  bool allDone = children.size() == commands.size();
  for (const pid_t child : children) {
    int status = 0;
    // `allDone` stands last so that waitpid runs for every child, even after one has failed; put
    // first, it would skip the remaining waits.
    allDone = waitpid(child, &status, 0) == child && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0 && allDone;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Counts benchPlan's games for each copy, so the program's default teams have to be the ones in
  // that plan.
  const auto games = static_cast<double>(gamesOf(benchPlan(matches)) * commands.size());
  return allDone && seconds > 0 ? games / seconds : 0;
}

struct Row {
  double one = 0;
  double threads = 0;
  double processes = 0;
};

Row measure(int threads, const std::string& folder) {
  Row row;
  row.one = gamesPerSecond(benchPlan(matchesPerPairing(GamesPerThread)), 1, folder);
  // The work grows with the threads: 8 threads share 3,200,000 games, about 400,000 each.
  row.threads = gamesPerSecond(
      benchPlan(matchesPerPairing(GamesPerThread * static_cast<std::uint64_t>(threads))), threads,
      folder);
  row.processes = processesPerSecond(threads, folder);
  return row;
}

void print(std::FILE* out, const char* what, int threads, const Row& row) {
  std::fprintf(out, "%s\n", what);
  std::fprintf(out, "  1 thread:       %10.0f games/s\n", row.one);
  // 100% is perfect scaling: with 100,000 games/s on one thread, 720,000 on 8 threads is 720,000 /
  // 800,000 = 90%.
  std::fprintf(out, "  %2d threads:     %10.0f games/s, %.0f%% of %d times one thread\n", threads,
               row.threads, Percent * row.threads / (row.one * threads), threads);
  std::fprintf(out, "  %2d processes:   %10.0f games/s, %.0f%% of %d times one thread\n", threads,
               row.processes, Percent * row.processes / (row.one * threads), threads);
  std::fprintf(out, "  threads / processes: %.2f\n", row.threads / row.processes);
  std::fflush(out);
}

}  // namespace

RunPlan benchPlan(std::uint64_t matchesPerPairing, std::uint64_t seed) {
  RunPlan plan;
  plan.teams = computerTeams();
  // A single team has no other to meet, so it plays against itself.
  plan.self = plan.teams.size() < 2;
  plan.matchesPerPairing = matchesPerPairing;
  plan.seed = seed;
  return plan;
}

double gamesPerSecond(const RunPlan& plan, int threads, const std::string& folder) {
  RunSettings settings;
  settings.plan = plan;
  settings.threads = threads;
  settings.formatRecords = !folder.empty();
  settings.formatPgn = !folder.empty();
  int records = -1;
  int pgn = -1;
  if (!folder.empty()) {
    constexpr mode_t FileMode = 0644;
    records = open((folder + "/threads.jsonl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, FileMode);
    pgn = open((folder + "/threads.pgn").c_str(), O_WRONLY | O_CREAT | O_TRUNC, FileMode);
  }
  Counter counter;
  BatchFiles files({records, "records"}, {pgn, "pgn"});
  // The cast gives both arms the common base type, which the conditional needs to yield one
  // reference.
  BatchSink& sink = folder.empty() ? static_cast<BatchSink&>(counter) : files;
  Statistics statistics(plan.teams);
  const RunEnd end = playMatches(settings, sink, statistics);
  // BatchFiles does not close its descriptors, so they are closed here once the run is over.
  for (const int descriptor : {records, pgn}) {
    if (descriptor >= 0) {
      close(descriptor);
    }
  }
  const auto games = static_cast<double>((end.lastMatch) * GamesPerMatch);
  return end.seconds > 0 && !end.interrupted ? games / end.seconds : 0;
}

void runBench(int threads, std::FILE* out) {
  const RunPlan plan = benchPlan(1);
  std::fprintf(out,
               "mill-arena bench: round robin of teams %s%s, %zu pairings, %llu games a thread\n",
               teamListText(plan.teams).c_str(), plan.self ? " against itself" : "",
               pairings(plan).size(), static_cast<unsigned long long>(GamesPerThread));
  // The empty folder name means that nothing is formatted or written.
  const Row bare = measure(threads, {});
  print(out, "without records:", threads, bare);
  std::error_code error;
  // The process id keeps the folders of two benches running at once apart.
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error) /
                                       ("mill-arena-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder, error);
  const Row written = measure(threads, folder.string());
  std::filesystem::remove_all(folder, error);
  print(out, "with records and PGN written to files:", threads, written);
  // A ratio of speeds, so lower means dearer: 80,000 games/s with files against 100,000 without
  // prints 0.80.
  std::fprintf(out,
               "  cost of records and PGN: %.2f x the speed without at 1 thread, %.2f x at %d\n",
               written.one / bare.one, written.threads / bare.threads, threads);
  std::fprintf(out, "peak memory: %.1f MB\n", peakMegabytes());
}

}  // namespace mill::arena
