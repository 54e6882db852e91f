/*
 * Copies a Statistics and the run's facts into one Summary and adds what is derived from them:
 * standings, pair results, ratings, names and an accuracy ranking. summarize fills the team list
 * first, since later steps walk it, and the ranking last, since it looks accuracies up in the
 * finished team stats.
 */
#include "arena/stats/summary.h"

#include <algorithm>

#include "arena/stats/summary_lookup.h"
#include "records/teams.h"

namespace mill::arena {

const std::string& nameOf(const Summary& summary, int team) {
  // Static because the caller gets a reference that has to outlive the call.
  static const std::string Unnamed;
  const auto found = summary.names.find(team);
  return found == summary.names.end() ? Unnamed : found->second;
}

// The pointer leads into summary.teamStats and holds until that vector changes.
const TeamStats* findTeamStats(const Summary& summary, int team) {
  for (const TeamStats& stats : summary.teamStats) {
    if (stats.team == team) {
      return &stats;
    }
  }
  return nullptr;
}

double foulRate(const Summary& summary, int team) {
  const TeamStats* stats = findTeamStats(summary, team);
  return stats == nullptr ? 0.0 : stats->foulRate();
}

Summary summarize(const Statistics& statistics, const RunFacts& facts) {
  Summary summary;
  summary.facts = facts;
  summary.matches = statistics.matches();
  summary.games = statistics.games();
  summary.teams = statistics.teams();
  for (const int team : summary.teams) {
    Standing standing{team, 0, 0};
    for (const int opponent : summary.teams) {
      const std::uint64_t games = statistics.gamesBetween(team, opponent);
      if (games == 0) {
        continue;
      }
      const std::uint64_t halves = statistics.halfPoints(team, opponent);
      summary.meetings.push_back({team, opponent, halves, games});
      // Games of a team against itself stay in the crosstable but out of its standing.
      if (opponent != team) {
        standing.halfPoints += halves;
        standing.games += games;
      }
    }
    summary.standings.push_back(standing);
    summary.teamStats.push_back(statistics.team(team));
    summary.teamStats.back().team = team;
  }
  summary.pairings = statistics.pairings();
  for (const PairingStats& pairing : summary.pairings) {
    // pairResults[i] belongs to pairings[i].
    summary.pairResults.push_back(pairedResult(pairing.pairScores));
  }
  summary.ratings = rate(statistics);
  summary.forfeits = statistics.anyForfeits();
  summary.times = statistics.anyTimes();
  for (const int team : summary.teams) {
    summary.names[team] = std::string(teamName(team));
  }
  for (const TeamStats& stats : summary.teamStats) {
    // Without judged moves the accuracy is 0, which would rank the team as if it had played badly.
    if (stats.judgedMoves > 0) {
      summary.accuracyRanking.push_back(stats.team);
    }
  }
  std::stable_sort(
      summary.accuracyRanking.begin(), summary.accuracyRanking.end(), [&](int a, int b) {
        // Ranked teams were taken from teamStats, so neither lookup returns null. Equal accuracies
        // keep the order of the team list.
        return findTeamStats(summary, a)->accuracy() > findTeamStats(summary, b)->accuracy();
      });
  return summary;
}

}  // namespace mill::arena
