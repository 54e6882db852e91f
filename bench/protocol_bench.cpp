// What the players' protocol costs. Team 4 against itself in process, and the same games
// with one side played by Team 4 through mill-player (a program beside each host thread,
// which answers its side's moves over the pipes); beside them, in the same run, a bare round
// trip of a line between two processes over a pipe. Counters of "Overhead", on 1, 2, 4, ...
// threads and on every core: "protocol_us_per_move", the wall time a move through
// mill-player takes more than in process, per thread; "pipe_us_per_trip", the bare round
// trip's; and "ratio", the one over the other. "Served" plays the random player
// through mill-player and through the C++ example, a plain blocking player, against itself:
// games and moves per second each, and "moves_ratio", mill-player's over the plain player's.
// Run from a Release build.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "external/external_player.h"
#include "frontends/scripted.h"
#include "host/match.h"
#include "host/roster.h"
#include "platform/graphics.h"
#include "platform/random.h"

namespace {

using namespace mill;
using Clock = std::chrono::steady_clock;

// Matches each thread plays per iteration, and round trips of the bare pipe.
constexpr int MatchesPerThread = 200;
constexpr int TripsPerThread = 20'000;
constexpr int ServedTeam = 4;
constexpr int RandomTeam = 6;
constexpr int ServedAs = 8;

// No transcript, no picture: only the games.
class MoveCounter : public GameObserver {
 public:
  void gameStarted() override { seedRandom(++games); }
  void moveJudged(int /*side*/, std::uint8_t /*from*/, std::uint8_t /*to*/,
                  Verdict /*verdict*/) override {
    ++moves;
  }
  std::uint64_t games = 0;
  std::uint64_t moves = 0;
};

// A player in another program, looking for its answers as the arena would with `threads`
// hosts and `programs` player programs each.
external::PlayerSetup setupOf(std::vector<std::string> command, int threads, int programs) {
  external::PlayerSetup setup;
  setup.label = "served";
  setup.command = std::move(command);
  setup.limits.spin = external::answerSpin(static_cast<long long>(threads) * (1 + programs));
  return setup;
}

// Team `team` built in, and `setup` as team 8.
Roster rosterWith(const external::PlayerSetup& setup, int team) {
  Roster teams;
  teams.add(team, "built-in", rosterPlayer(team));
  teams.add(ServedAs, "served",
            [&setup] { return std::make_unique<external::ExternalPlayer>(setup); });
  return teams;
}

struct Played {
  double seconds = 0;
  std::uint64_t games = 0;
  std::uint64_t moves = 0;
};

// Runs `body` on `threads` threads at once; the wall time it took.
double onThreads(int threads, const std::function<void()>& body) {
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back(body);
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `team` against `opponent`, MatchesPerThread matches on each thread.
Played playMatches(const Roster& roster, int team, int opponent, int threads) {
  std::atomic<std::uint64_t> games{0};
  std::atomic<std::uint64_t> moves{0};
  const double seconds = onThreads(threads, [&] {
    HeadlessFrontEnd frontEnd;
    installFrontEnd(&frontEnd);
    setDrawing(false);
    MoveCounter counter;
    {
      MatchHost host(roster);
      host.observeGames(&counter);
      for (int match = 0; match < MatchesPerThread; ++match) {
        host.chooseTeams(team, opponent);
        host.playMatch();
      }
    }
    games += counter.games;
    moves += counter.moves;
  });
  return {seconds, games, moves};
}

// A line to another process and one back, over pipes, both sides blocking in read: the least
// any protocol over pipes costs. Wall time per round trip on one thread.
double barePipeRoundTrip(int threads) {
  const double seconds = onThreads(threads, [] {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
      return;
    }
    // Made from the thread that talks to it, as the host starts its players.
    const pid_t child = fork();
    if (child == 0) {
      // Only what is safe in a child of a threaded program; and none of the other threads'
      // pipes, which it would otherwise hold open.
      constexpr int HighestDescriptor = 1024;
      for (int fd = STDERR_FILENO + 1; fd < HighestDescriptor; ++fd) {
        if (fd != toChild[0] && fd != fromChild[1]) {
          close(fd);
        }
      }
      char line[128];
      constexpr char Answer[] = "play 1 0\n";
      while (read(toChild[0], line, sizeof line) > 0) {
        if (write(fromChild[1], Answer, sizeof Answer - 1) < 0) {
          break;
        }
      }
      _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    const std::string request = "move 1 000000000000000000000000 0 0 10000\n";
    char answer[128];
    for (int trip = 0; trip < TripsPerThread; ++trip) {
      if (write(toChild[1], request.data(), request.size()) < 0 ||
          read(fromChild[0], answer, sizeof answer) <= 0) {
        break;
      }
    }
    close(toChild[1]);
    close(fromChild[0]);
    waitpid(child, nullptr, 0);
  });
  return seconds * 1e6 / TripsPerThread;
}

void Overhead(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  // One program beside each host, as beside each side of the bare pipe: Team 4 served
  // against Team 4 built in, the same games as Team 4 against itself in process.
  const external::PlayerSetup served =
      setupOf({MILL_PLAYER_PROGRAM, "--team", std::to_string(ServedTeam)}, threads, 1);
  const Roster roster = rosterWith(served, ServedTeam);
  double extra = 0;
  double pipe = 0;
  int rounds = 0;
  for (auto _ : state) {
    // Interleaved, so that whatever else the machine does falls on all three alike.
    const Played inProcess = playMatches(roster, ServedTeam, ServedTeam, threads);
    const Played through = playMatches(roster, ServedAs, ServedTeam, threads);
    pipe += barePipeRoundTrip(threads);
    // Half the moves went over the pipes.
    const double servedMoves = static_cast<double>(through.moves) / 2;
    extra += (through.seconds - inProcess.seconds) * 1e6 * threads / servedMoves;
    ++rounds;
  }
  state.counters["protocol_us_per_move"] = extra / rounds;
  state.counters["pipe_us_per_trip"] = pipe / rounds;
  state.counters["ratio"] = extra / pipe;
}

void Served(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const external::PlayerSetup millPlayer =
      setupOf({MILL_PLAYER_PROGRAM, "--team", std::to_string(RandomTeam)}, threads, 2);
  const external::PlayerSetup plain = setupOf({MILL_CPP_EXAMPLE}, threads, 2);
  const Roster servedRoster = rosterWith(millPlayer, RandomTeam);
  const Roster plainRoster = rosterWith(plain, RandomTeam);
  // Games of the two players differ in length (the example closes a mill where it can):
  // moves a second are what compares them.
  double served = 0;
  double blocking = 0;
  double servedGames = 0;
  double blockingGames = 0;
  for (auto _ : state) {
    const Played a = playMatches(servedRoster, ServedAs, ServedAs, threads);
    const Played b = playMatches(plainRoster, ServedAs, ServedAs, threads);
    served += static_cast<double>(a.moves) / a.seconds;
    blocking += static_cast<double>(b.moves) / b.seconds;
    servedGames += static_cast<double>(a.games) / a.seconds;
    blockingGames += static_cast<double>(b.games) / b.seconds;
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["mill_player_games"] = servedGames / rounds;
  state.counters["plain_player_games"] = blockingGames / rounds;
  state.counters["mill_player_moves"] = served / rounds;
  state.counters["plain_player_moves"] = blocking / rounds;
  state.counters["moves_ratio"] = served / blocking;
}

void threadCounts(benchmark::internal::Benchmark* benchmark) {
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  for (int threads = 1; threads < cores; threads *= 2) {
    benchmark->Arg(threads);
  }
  benchmark->Arg(cores);
  benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(Overhead)->Apply(threadCounts);
BENCHMARK(Served)->Apply(threadCounts);

}  // namespace

BENCHMARK_MAIN();
