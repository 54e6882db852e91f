// Random against random on one thread, two ways, measured in turn in one run: a bare loop
// of the game (the random player's draws and the referee's checks, with the generator, all
// in this file: no host, no screen, no keys) and the same games through the arena's worker.
// The ratio of the two is what the program still costs a headless game over the game
// itself. Run from a Release build:
//
//   random_games_bench [--games N] [--rounds R] [--only bare|host] [--check]
//
// --only plays one way once (for a profiler); --check plays both ways once and fails unless
// they played the same games, answer for answer.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/run/runner.h"
#include "host/roster.h"
#include "rules/board.h"

namespace {

using namespace mill;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t RunSeed = 1;

// What a way of playing leaves behind: enough to tell the games apart, and to keep the
// compiler from dropping the bare loop.
struct Tally {
  std::uint64_t games = 0;
  std::uint64_t answers = 0;
  std::uint64_t mills = 0;
  std::uint64_t fouls = 0;
  // Every answer and every winner, in order, when asked for.
  std::uint64_t digest = 0;

  friend bool operator==(const Tally&, const Tally&) = default;
};

void mix(std::uint64_t& digest, std::uint64_t value) {
  constexpr std::uint64_t Prime = 0x100000001B3ULL;
  digest = (digest ^ value) * Prime;
}

// Two points are joined when they are next to each other on a mill line.
constexpr auto Joined = [] {
  std::array<std::array<bool, PointCount + 1>, PointCount + 1> joined{};
  for (const MillLine& line : MillLines) {
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
      joined[line[k]][line[k + 1]] = true;
      joined[line[k + 1]][line[k]] = true;
    }
  }
  return joined;
}();

bool joined(int a, int b) {
  return a >= FirstPoint && a <= LastPoint && b >= FirstPoint && b <= LastPoint &&
         Joined[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

bool holds(const PointArray& points, std::uint8_t stone) {
  return std::find(points.cells.begin(), points.cells.end(), stone) != points.cells.end();
}

bool millOf(const PointArray& points, std::uint8_t stone) {
  return std::any_of(MillLines.begin(), MillLines.end(), [&](const MillLine& line) {
    return points[line[0]] == stone && points[line[1]] == stone && points[line[2]] == stone;
  });
}

BoardView viewOfSide2(const Board& board) {
  BoardView view;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    view[point] = board[point] == Empty ? Empty : static_cast<std::uint8_t>(3 - board[point]);
  }
  return view;
}

// The platform's generator and the random player's draws, here so that the loop's cost is
// the game's alone, whatever the program does around it.
class Draws {
 public:
  explicit Draws(std::uint64_t seed) : state_(seed) {}

  int below(int n) {
    const auto range = static_cast<std::uint32_t>(n);
    std::uint64_t product = (next() >> 32) * range;
    auto low = static_cast<std::uint32_t>(product);
    if (low < range) {
      const std::uint32_t threshold = (0U - range) % range;
      while (low < threshold) {
        product = (next() >> 32) * range;
        low = static_cast<std::uint32_t>(product);
      }
    }
    return static_cast<int>(product >> 32);
  }

  std::uint8_t point(const BoardView& view, std::uint8_t holding) {
    std::uint8_t drawn = 0;
    do {
      drawn = static_cast<std::uint8_t>(below(PointCount) + 1);
    } while (view[drawn] != holding);
    return drawn;
  }

 private:
  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

// The random player's answer: an empty point to place on, or an own stone and an empty
// point drawn until they are adjacent (once only when no stone can slide).
void answer(Draws& draws, const BoardView& view, std::int16_t moveNo, std::uint8_t& from,
            std::uint8_t& to) {
  constexpr std::uint8_t NothingToDraw = 1;
  if (moveNo <= LastPlacingMove) {
    from = holds(view, Empty) ? draws.point(view, Empty) : NothingToDraw;
    return;
  }
  bool canSlide = false;
  for (int a = FirstPoint; a <= LastPoint && !canSlide; ++a) {
    for (int b = FirstPoint; b <= LastPoint && view[a] == Own && !canSlide; ++b) {
      canSlide = view[b] == Empty && joined(a, b);
    }
  }
  from = NothingToDraw;
  to = NothingToDraw;
  if (!holds(view, Own) || !holds(view, Empty)) {
    return;
  }
  while (!joined(from, to)) {
    from = draws.point(view, Own);
    to = draws.point(view, Empty);
    if (!canSlide) {
      return;
    }
  }
}

enum class Outcome : std::uint8_t { Playing, Mill, Foul };

// The referee's rules without a board on the screen.
Outcome judge(Board& board, int side, std::int16_t moveNo, std::uint8_t from, std::uint8_t to) {
  const auto inRange = [](int point) { return point >= FirstPoint && point <= LastPoint; };
  const auto stone = static_cast<std::uint8_t>(side);
  if (!inRange(from)) {
    return Outcome::Foul;
  }
  if (moveNo <= LastPlacingMove) {
    if (board[from] != Empty) {
      return Outcome::Foul;
    }
    board[from] = stone;
  } else {
    if (!inRange(to) || board[from] != stone || board[to] != Empty || !joined(from, to)) {
      return Outcome::Foul;
    }
    board[from] = Empty;
    board[to] = stone;
  }
  return millOf(board, stone) ? Outcome::Mill : Outcome::Playing;
}

// The arena's games of random against itself, seeded as the arena seeds them.
template <bool Digest>
Tally playBare(std::uint64_t matches) {
  Tally tally;
  for (std::uint64_t match = 1; match <= matches; ++match) {
    for (int game = 1; game <= GamesPerMatch; ++game) {
      Draws draws(arena::gameSeed(RunSeed, match, game));
      Board board{};
      std::uint8_t from = 0;
      std::uint8_t to = 0;
      std::int16_t moveNo = 1;
      int winner = 0;
      while (winner == 0 && moveNo < MoveLimit) {
        for (int side = 1; side <= 2 && winner == 0; ++side) {
          answer(draws, side == 1 ? board : viewOfSide2(board), moveNo, from, to);
          const Outcome outcome = judge(board, side, moveNo, from, to);
          ++moveNo;
          if constexpr (Digest) {
            mix(tally.digest, from * 256U + to);
          }
          if (outcome == Outcome::Mill) {
            ++tally.mills;
            winner = side;
          } else if (outcome == Outcome::Foul) {
            ++tally.fouls;
            winner = 3 - side;
          }
        }
      }
      if constexpr (Digest) {
        mix(tally.digest, static_cast<std::uint64_t>(winner));
      }
      tally.answers += static_cast<std::uint64_t>(moveNo - 1);
      ++tally.games;
    }
  }
  return tally;
}

Tally playThroughHost(std::uint64_t matches, bool digest) {
  const RosterEntry* random = builtInRoster().find("random");
  arena::RunSettings settings;
  settings.plan.teams = {random->team};
  settings.plan.self = true;
  settings.plan.matchesPerPairing = matches;
  settings.plan.seed = RunSeed;
  settings.threads = 1;
  Tally tally;
  arena::MatchByMatch sink([&](const arena::MatchGames& games) {
    for (const GameRecord& record : games) {
      ++tally.games;
      tally.answers += static_cast<std::uint64_t>(record.moveCount);
      tally.mills += record.end == GameEnd::Mill ? 1 : 0;
      tally.fouls += record.end == GameEnd::Foul ? 1 : 0;
      if (digest) {
        for (int k = 0; k < record.moveCount; ++k) {
          const Answer answer = record.answers[static_cast<std::size_t>(k)];
          mix(tally.digest, answer.from * 256U + answer.to);
        }
        mix(tally.digest, static_cast<std::uint64_t>(record.winnerSide));
      }
    }
    return true;
  });
  arena::playMatches(settings, sink);
  return tally;
}

// Games per second of wall time, and per second of the processor time of all the
// program's threads (steadier on a busy machine).
struct Rates {
  double wall = 0;
  double processor = 0;
};

double processorSeconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

template <typename Play>
Rates measure(Play play, Tally& tally) {
  const auto start = Clock::now();
  const double processorStart = processorSeconds();
  tally = play();
  const double processor = processorSeconds() - processorStart;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const auto games = static_cast<double>(tally.games);
  return {games / wall, games / processor};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: random_games_bench [--games N] [--rounds R] [--only bare|host] "
               "[--check]\n");
  std::exit(2);
}

std::uint64_t positive(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value == 0) {
    usage();
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t games = 400'000;
  std::uint64_t rounds = 7;
  std::string_view only;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--check") {
      check = true;
    } else if (i + 1 < argc && option == "--games") {
      games = positive(argv[++i]);
    } else if (i + 1 < argc && option == "--rounds") {
      rounds = positive(argv[++i]);
    } else if (i + 1 < argc && option == "--only") {
      only = argv[++i];
      if (only != "bare" && only != "host") {
        usage();
      }
    } else {
      usage();
    }
  }
  const std::uint64_t matches = std::max<std::uint64_t>(1, games / GamesPerMatch);
  if (check) {
    const Tally bare = playBare<true>(matches);
    const Tally host = playThroughHost(matches, true);
    std::printf("%llu games, %llu answers: %s\n", static_cast<unsigned long long>(bare.games),
                static_cast<unsigned long long>(bare.answers),
                bare == host ? "the same games both ways" : "the two ways played different games");
    return bare == host ? 0 : 1;
  }
  if (only == "bare") {
    return playBare<false>(matches).games == 0 ? 1 : 0;
  }
  if (only == "host") {
    return playThroughHost(matches, false).games == 0 ? 1 : 0;
  }
  std::vector<Rates> bare;
  std::vector<Rates> host;
  Tally tally;
  for (std::uint64_t round = 0; round < rounds; ++round) {
    bare.push_back(measure([&] { return playBare<false>(matches); }, tally));
    host.push_back(measure([&] { return playThroughHost(matches, false); }, tally));
  }
  const auto medianOf = [](const std::vector<Rates>& rates, double Rates::*rate) {
    std::vector<double> values;
    for (const Rates& r : rates) {
      values.push_back(r.*rate);
    }
    return median(values);
  };
  std::printf("random against random, one thread, %llu games a round, median of %llu rounds\n",
              static_cast<unsigned long long>(tally.games),
              static_cast<unsigned long long>(rounds));
  std::printf("  %-18s%12s%16s\n", "", "wall", "processor");
  for (const auto& [name, rates] :
       {std::pair{"bare loop:", &bare}, std::pair{"through the host:", &host}}) {
    std::printf("  %-18s%10.0f /s%14.0f /s\n", name, medianOf(*rates, &Rates::wall),
                medianOf(*rates, &Rates::processor));
  }
  // The ratio of each round's two measurements, which ran one after the other.
  const auto ratio = [&](double Rates::*rate) {
    std::vector<double> ratios;
    for (std::size_t round = 0; round < bare.size(); ++round) {
      ratios.push_back(host[round].*rate / (bare[round].*rate));
    }
    return median(ratios);
  };
  std::printf("  %-18s%10.2f x %14.2f x\n", "host / bare:", ratio(&Rates::wall),
              ratio(&Rates::processor));
  return 0;
}
