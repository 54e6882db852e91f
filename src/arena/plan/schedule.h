// Which teams meet in which match, and the seed and clock each game of a run starts from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena/plan/openings.h"
#include "arena/plan/test_settings.h"
#include "platform/clock.h"

namespace mill::arena {

// The most matches per pairing a run may have.
constexpr std::uint64_t MaxMatches = 1'000'000'000;

// What defines a run: the same plan gives the same games.
struct RunPlan {
  std::vector<int> teams;
  int gauntlet = 0;
  std::uint64_t matchesPerPairing = 0;
  bool self = false;
  std::uint64_t seed = 0;
  // Where the run may stop early: once the sequential test of every pairing has its verdict.
  std::optional<SprtSettings> sprt;
  // The first moves of every match's games, when the run has openings.
  Openings openings;
  // The players in other programs, teams FirstPlayerTeam on, each as its entry in the run
  // line (one line of JSON; see runLineEntry).
  std::vector<std::string> players;
  // The run's own clocks (--tc) as their text, or "" for none.
  std::string timeControl;
  friend bool operator==(const RunPlan&, const RunPlan&) = default;
};

// Two teams that meet; `first` moves first in the first game of each of their matches.
struct Pairing {
  int first = 0;
  int second = 0;
  friend bool operator==(const Pairing&, const Pairing&) = default;
};

// The round robin (every two teams in the order given) or the gauntlet (its team against
// each other one), then with --self each team against itself.
std::vector<Pairing> pairings(const RunPlan& plan);
// Whether the perfect player is one of the run's teams.
bool perfectPlays(const RunPlan& plan);
std::uint64_t totalMatches(const RunPlan& plan);
// Matches are numbered from 1 and go through the pairings in turn, so that a run cut short
// has played every pairing about equally often.
Pairing pairingOfMatch(const std::vector<Pairing>& all, std::uint64_t match);

// The opening both games of a match start with; empty for a run without openings. The
// k-th match of every pairing has the same one.
Opening openingOfMatch(const RunPlan& plan, const std::vector<Pairing>& all, std::uint64_t match);

// The bits of `value` stirred, for draws from a run's seed that are to look unrelated.
std::uint64_t mixBits(std::uint64_t value);

// Seed of the generator and start of the virtual clock for one game, from the run's seed
// and the game's place in the run only.
std::uint64_t gameSeed(std::uint64_t runSeed, std::uint64_t match, int game);
TimeOfDay gameClock(std::uint64_t runSeed, std::uint64_t match, int game);

// One of `count` disjoint slices of a run's matches, by match number, so that the slices
// can be played apart and need nothing from each other: slice k holds the matches after
// (k - 1) M / count up to k M / count of a run of M matches.
constexpr std::uint64_t MaxShards = 1'000'000;
struct Shard {
  std::uint64_t index = 1;
  std::uint64_t count = 1;
  friend bool operator==(const Shard&, const Shard&) = default;
};

// The first and last match of a shard of a run of `total` matches.
std::pair<std::uint64_t, std::uint64_t> shardMatches(std::uint64_t total, const Shard& shard);
// "K/N", K from 1 to N and N at most MaxShards; nullopt for anything else.
std::optional<Shard> parseShard(std::string_view text);

// The first line of a records file, describing the run (it has no "moves") and, for the
// records of one shard, which shard it is.
std::string runLine(const RunPlan& plan, const std::optional<Shard>& shard = std::nullopt);
std::optional<RunPlan> parseRunLine(std::string_view line, std::optional<Shard>* shard = nullptr);

}  // namespace mill::arena
