// What the players' protocol costs. Team 4 against itself in process, and the same games
// with one side played by Team 4 in another program (a program beside each host thread,
// which answers its side's moves over the pipes): through mill-player, and through a plain
// blocking player (bench/plain_player.cpp, the C++ example's loop around the same team);
// beside them, in the same run, a bare round trip of a line between two processes over a
// pipe. Only the moves are timed: each thread starts its programs and plays a match before
// the clock starts, and quits them after it stops, so that a program's start is not spread
// over the moves. Counters of "Overhead", on 1, 2, 4, ... threads and on every core:
// "protocol_us_per_move", the wall time a move through mill-player takes more than in
// process, per thread; "plain_us_per_move", the same through the plain player;
// "pipe_us_per_trip", the bare round trip's; "ratio" and "plain_ratio", each over the pipe's.
// "Served" plays the random player against itself with both sides served, through
// mill-player and through the plain player: the same games, so games a second compare them
// ("games_ratio", mill-player's over the plain player's). Run from a Release build.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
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
// Before the clock starts: a match to start the programs, trips to settle the pipe's two
// processes.
constexpr int WarmUpMatches = 1;
constexpr int WarmUpTrips = 100;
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

// The wall time of the timed part of all threads: from the moment the last of them is ready
// to the moment the last is done.
class Lap {
 public:
  explicit Lap(int threads) : ready_(threads, Mark{&began_}), done_(threads, Mark{&ended_}) {}
  // Every thread calls this once, whatever its preparation came to.
  template <typename Work>
  void time(Work&& work) {
    ready_.arrive_and_wait();
    work();
    done_.arrive_and_wait();
  }
  double seconds() const { return std::chrono::duration<double>(ended_ - began_).count(); }

 private:
  struct Mark {
    Clock::time_point* at;
    void operator()() const noexcept { *at = Clock::now(); }
  };
  Clock::time_point began_;
  Clock::time_point ended_;
  std::barrier<Mark> ready_;
  std::barrier<Mark> done_;
};

// Runs `body` on `threads` threads at once; the wall time of their timed parts.
double onThreads(int threads, const std::function<void(Lap&)>& body) {
  Lap lap(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] { body(lap); });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  return lap.seconds();
}

// `team` against `opponent`, MatchesPerThread matches on each thread.
Played playMatches(const Roster& roster, int team, int opponent, int threads) {
  std::atomic<std::uint64_t> games{0};
  std::atomic<std::uint64_t> moves{0};
  const double seconds = onThreads(threads, [&](Lap& lap) {
    HeadlessFrontEnd frontEnd;
    installFrontEnd(&frontEnd);
    setDrawing(false);
    MoveCounter counter;
    MatchHost host(roster);
    host.observeGames(&counter);
    const auto play = [&](int matches) {
      for (int match = 0; match < matches; ++match) {
        host.chooseTeams(team, opponent);
        host.playMatch();
      }
    };
    play(WarmUpMatches);
    const std::uint64_t gamesBefore = counter.games;
    const std::uint64_t movesBefore = counter.moves;
    lap.time([&] { play(MatchesPerThread); });
    games += counter.games - gamesBefore;
    moves += counter.moves - movesBefore;
  });
  return {seconds, games, moves};
}

// A line to another process and one back, over pipes, both sides blocking in read: the least
// any protocol over pipes costs. Wall time per round trip on one thread.
double barePipeRoundTrip(int threads) {
  const double seconds = onThreads(threads, [](Lap& lap) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
      lap.time([] {});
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
    const auto trips = [&](int count) {
      char answer[128];
      for (int trip = 0; trip < count; ++trip) {
        if (write(toChild[1], request.data(), request.size()) < 0 ||
            read(fromChild[0], answer, sizeof answer) <= 0) {
          break;
        }
      }
    };
    trips(WarmUpTrips);
    lap.time([&] { trips(TripsPerThread); });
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
  const external::PlayerSetup millPlayer =
      setupOf({MILL_PLAYER_PROGRAM, "--team", std::to_string(ServedTeam)}, threads, 1);
  const external::PlayerSetup plain =
      setupOf({MILL_PLAIN_PLAYER, std::to_string(ServedTeam)}, threads, 1);
  const Roster servedRoster = rosterWith(millPlayer, ServedTeam);
  const Roster plainRoster = rosterWith(plain, ServedTeam);
  double extra = 0;
  double plainExtra = 0;
  double pipe = 0;
  int rounds = 0;
  for (auto _ : state) {
    // Interleaved, so that whatever else the machine does falls on all of them alike.
    const Played inProcess = playMatches(servedRoster, ServedTeam, ServedTeam, threads);
    const Played through = playMatches(servedRoster, ServedAs, ServedTeam, threads);
    const Played throughPlain = playMatches(plainRoster, ServedAs, ServedTeam, threads);
    pipe += barePipeRoundTrip(threads);
    if (through.moves != inProcess.moves || throughPlain.moves != inProcess.moves) {
      state.SkipWithError("the served players played other games than in process");
      return;
    }
    // Half the moves went over the pipes.
    const double servedMoves = static_cast<double>(inProcess.moves) / 2;
    extra += (through.seconds - inProcess.seconds) * 1e6 * threads / servedMoves;
    plainExtra += (throughPlain.seconds - inProcess.seconds) * 1e6 * threads / servedMoves;
    ++rounds;
  }
  state.counters["protocol_us_per_move"] = extra / rounds;
  state.counters["plain_us_per_move"] = plainExtra / rounds;
  state.counters["pipe_us_per_trip"] = pipe / rounds;
  state.counters["ratio"] = extra / pipe;
  state.counters["plain_ratio"] = plainExtra / pipe;
}

void Served(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const external::PlayerSetup millPlayer =
      setupOf({MILL_PLAYER_PROGRAM, "--team", std::to_string(RandomTeam)}, threads, 2);
  const external::PlayerSetup plain =
      setupOf({MILL_PLAIN_PLAYER, std::to_string(RandomTeam)}, threads, 2);
  const Roster servedRoster = rosterWith(millPlayer, RandomTeam);
  const Roster plainRoster = rosterWith(plain, RandomTeam);
  double served = 0;
  double blocking = 0;
  double servedGames = 0;
  double blockingGames = 0;
  for (auto _ : state) {
    const Played a = playMatches(servedRoster, ServedAs, ServedAs, threads);
    const Played b = playMatches(plainRoster, ServedAs, ServedAs, threads);
    // The same games on both sides, or games a second would not compare the two.
    if (a.moves != b.moves || a.games != b.games) {
      state.SkipWithError("mill-player and the plain player played other games");
      return;
    }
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
  state.counters["games_ratio"] = servedGames / blockingGames;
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

int main(int argc, char** argv) {
  // As mill-arena does: a player that has gone is a failed write, not the host's end.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
