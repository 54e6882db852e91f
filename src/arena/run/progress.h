// The progress line of a run on standard error, when that is a terminal: games done, games
// per second, the time left, and what the caller says of the run behind them (the leading
// pairing's score, or the test's ratio against its bounds).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arena/run/batch.h"
#include "arena/stats/pentanomial.h"
#include "arena/stats/sprt.h"

namespace mill::arena {

// What the caller adds to the line.
struct ProgressStatus {
  std::string note;
  // The games the run is now expected to play in all, when the caller knows better than
  // the plan (a sequential test that will stop it early); at most the plan's.
  std::optional<std::uint64_t> expectedGames;
};

// How far a run is, as the line shows it and a live page shows it.
struct ProgressFacts {
  std::uint64_t gamesDone = 0;
  std::uint64_t totalGames = 0;
  // The games it is expected to play in all (totalGames unless a test says fewer).
  std::uint64_t expectedGames = 0;
  double seconds = 0;
  double gamesPerSecond = 0;
  // 0 until the rate is known.
  double secondsLeft = 0;
  std::string note;
};

ProgressFacts progressFacts(std::uint64_t gamesDone, std::uint64_t totalGames, double seconds,
                            const ProgressStatus& status);

// "1:02:03".
std::string clockText(double seconds);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // `watch`, when set, is told the facts each time the line would be redrawn, whether or
  // not the line is shown.
  ProgressLine(bool shown, std::uint64_t totalGames, std::function<ProgressStatus()> status = {},
               std::function<void(const ProgressFacts&)> watch = {});

  // Redrawn at most a few times a second, unless forced.
  void update(std::uint64_t gamesDone, Clock::time_point now, bool force = false);
  // Leaves the line empty, the cursor at its start.
  void clear();

  // The line for `facts`, at most `width` characters (0: no limit).
  static std::string text(const ProgressFacts& facts, int width);

 private:
  bool shown_;
  std::uint64_t totalGames_;
  std::function<ProgressStatus()> status_;
  std::function<void(const ProgressFacts&)> watch_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastShown_;
};

// Each pairing's matches by score as they are kept, for the line's leading pairing: the one
// whose leader is furthest ahead, seen from that leader.
class PairingScores {
 public:
  void add(const MatchGames& games);
  // "team5 +312 [+250,+380] vs random 86.1%", or "" before any match.
  std::string leaderText() const;

 private:
  // By (first, second) of the match's first game.
  std::map<std::pair<int, int>, PairCounts> counts_;
};

// The matches a run of sequential tests is expected to play in all: each undecided test
// goes on at the pace its ratio has moved so far until it meets the bound it heads for,
// and the run's matches go round every pairing in turn. nullopt while no test has moved.
std::optional<std::uint64_t> expectedMatches(const std::vector<PairingTest>& tests,
                                             std::uint64_t matchesPlayed,
                                             std::uint64_t matchesPlanned,
                                             std::size_t pairingCount);

}  // namespace mill::arena
