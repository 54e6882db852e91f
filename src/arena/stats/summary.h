// The report of a run as one value, built once from the statistics. Its renderings (text
// for people in summary_text.h, JSON for programs in summary_json.h) and other reports read
// the same value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "arena/plan/openings.h"
#include "arena/stats/pentanomial.h"
#include "arena/stats/ratings.h"
#include "arena/stats/sprt.h"
#include "arena/stats/statistics.h"

namespace mill::arena {

struct RunFacts {
  std::uint64_t seed = 0;
  // Matches the run set out to play; fewer were played when it was interrupted.
  std::uint64_t plannedMatches = 0;
  bool interrupted = false;
  // The sequential tests of a run with --sprt, one per pairing, and whether the run ended
  // because every one of them had its verdict.
  std::vector<PairingTest> tests;
  bool stoppedByTests = false;
  // The openings the matches started from, when the run had them.
  Openings openings;
};

// Games of `team` against `opponent` and the half points it scored in them (a team against
// itself: side 1's half points).
struct Meeting {
  int team = 0;
  int opponent = 0;
  std::uint64_t halfPoints = 0;
  std::uint64_t games = 0;
};

// A team's half points and games against every other team, not against itself.
struct Standing {
  int team = 0;
  std::uint64_t halfPoints = 0;
  std::uint64_t games = 0;
};

struct Summary {
  RunFacts facts;
  std::uint64_t matches = 0;
  std::uint64_t games = 0;
  // Teams in the order the tables show them.
  std::vector<int> teams;
  // Every two teams that met (a team and itself too), team by team in table order.
  std::vector<Meeting> meetings;
  // One per team, in table order.
  std::vector<Standing> standings;
  // In the order their first match was played.
  std::vector<PairingStats> pairings;
  // Each pairing's matches taken as trials, in the order of `pairings`.
  std::vector<PairedResult> pairResults;
  // One per team, in table order.
  std::vector<TeamStats> teamStats;
  Ratings ratings;
  // The roster's name of every team in the tables.
  std::map<int, std::string> names;

  // Some game was lost without an answer (only players in other programs do that): the
  // team tables then count forfeits too.
  bool forfeits = false;
  // Some game's times were measured (players in other programs, or a clock): the summary
  // then gives each team's time per move.
  bool times = false;
  // When games were judged against perfect play: the teams with judged moves, most
  // accurate first.
  std::vector<int> accuracyRanking;
};

Summary summarize(const Statistics& statistics, const RunFacts& facts);

}  // namespace mill::arena
