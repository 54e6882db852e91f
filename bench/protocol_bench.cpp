// What the players' protocol costs: Team 4 against itself in process, and the same games
// with both sides played by Team 4 through mill-player (a program for each side on each
// host thread, which answers every move over the pipes). Counters: "games" and "moves" per second
// of wall time, "games_per_core" the same per thread, and "us_per_move" of wall time per move per
// thread, on 1, 2, 4, ... threads and on every core. The protocol's cost per move is the
// difference of the two us_per_move; games_per_core on n threads against 1 thread tells how
// close to linear the threads scale. Run from a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Matches each thread plays per iteration.
constexpr int MatchesPerThread = 200;
constexpr int ServedTeam = 4;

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

external::PlayerSetup servedSetup() {
  external::PlayerSetup setup;
  setup.label = "served";
  setup.command = {MILL_PLAYER_PROGRAM, "--team", std::to_string(ServedTeam)};
  return setup;
}

// Team 4 built in, and the same served by mill-player as team 8.
constexpr int ServedAs = 8;
const Roster& benchRoster() {
  static const external::PlayerSetup served = servedSetup();
  static const Roster roster = [] {
    Roster teams;
    teams.add(ServedTeam, "team4", rosterPlayer(ServedTeam));
    teams.add(ServedAs, "served",
              [] { return std::make_unique<external::ExternalPlayer>(served); });
    return teams;
  }();
  return roster;
}

void playMatches(benchmark::State& state, int team) {
  const int threads = static_cast<int>(state.range(0));
  std::uint64_t games = 0;
  std::uint64_t moves = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::atomic<std::uint64_t> gamesPlayed{0};
    std::atomic<std::uint64_t> movesPlayed{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        HeadlessFrontEnd frontEnd;
        installFrontEnd(&frontEnd);
        setDrawing(false);
        MoveCounter counter;
        {
          MatchHost host(benchRoster());
          host.observeGames(&counter);
          for (int match = 0; match < MatchesPerThread; ++match) {
            host.chooseTeams(team, team);
            host.playMatch();
          }
        }
        gamesPlayed += counter.games;
        movesPlayed += counter.moves;
      });
    }
    for (std::thread& worker : workers) {
      worker.join();
    }
    games += gamesPlayed;
    moves += movesPlayed;
  }
  state.counters["games"] =
      benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
  state.counters["moves"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
  // Wall time of one move on one thread.
  const double microseconds =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  state.counters["us_per_move"] = microseconds * threads / static_cast<double>(moves);
  state.counters["games_per_core"] =
      benchmark::Counter(static_cast<double>(games) / threads, benchmark::Counter::kIsRate);
}

void InProcess(benchmark::State& state) {
  playMatches(state, ServedTeam);
}
void ThroughMillPlayer(benchmark::State& state) {
  playMatches(state, ServedAs);
}

// One request and its answer, nothing else: Team 4 through mill-player asked for move 1
// again and again. The counter "us_per_round_trip" is its wall time.
void RoundTrip(benchmark::State& state) {
  const external::PlayerSetup setup = servedSetup();
  external::ExternalPlayer player(setup);
  player.newGame(1, 0);
  std::uint64_t trips = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    if (player.move(BoardView{}, 1, from, to) != Failure::None) {
      state.SkipWithError(player.lastFault().detail.c_str());
      break;
    }
    ++trips;
  }
  const double microseconds =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  state.counters["us_per_round_trip"] =
      microseconds / static_cast<double>(std::max<std::uint64_t>(trips, 1));
}

void threadCounts(benchmark::internal::Benchmark* benchmark) {
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  for (int threads = 1; threads < cores; threads *= 2) {
    benchmark->Arg(threads);
  }
  benchmark->Arg(cores);
  benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(RoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(InProcess)->Apply(threadCounts);
BENCHMARK(ThroughMillPlayer)->Apply(threadCounts);

}  // namespace

BENCHMARK_MAIN();
