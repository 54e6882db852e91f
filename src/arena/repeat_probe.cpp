/*
 * Finds tested pairings whose games do not vary, by playing a few matches of each outside the run.
 * repeatProbeNote picks the pairings that can be probed; samePlay plays them under reduced
 * settings and compares one print per match.
 */
#include "arena/repeat_probe.h"

#include <optional>

#include "arena/stats/repeats.h"
#include "records/teams.h"

namespace mill::arena {

namespace {

bool builtIn(int team) {
  return (team >= FirstTeam && team <= LastTeam) || team == PerfectTeam;
}

// Whether the first ProbedMatches matches of `first` against `second` under `settings`
// (apart from its plan's pairings) were all the same games.
bool samePlay(const RunSettings& settings, int first, int second) {
  // Starts from default settings and takes over just the members set below, so the run's other
  // settings do not reach the probe.
  RunSettings probe;
  probe.plan = settings.plan;
  // A team tested against itself plays only itself.
  probe.plan.teams = first == second ? std::vector<int>{first} : std::vector<int>{first, second};
  probe.plan.self = first == second;
  probe.plan.gauntlet = 0;
  probe.plan.matchesPerPairing = ProbedMatches;
  probe.roster = settings.roster;
  probe.moveLimit = settings.moveLimit;
  probe.analysis = settings.analysis;
  std::optional<std::uint64_t> print;
  bool same = true;
  MatchByMatch sink([&](const MatchGames& games) {
    const std::uint64_t next = matchPrint(games[0], games[1]);
    // Comparing with the previous match is enough, and once `same` is false it stays so: prints A,
    // A, B give false.
    same = same && (!print || *print == next);
    print = next;
    return true;
  });
  const RunEnd end = playMatches(probe, sink);
  // A probe that was cut short proves nothing, so it counts as not the same.
  return same && !end.interrupted && end.lastMatch == ProbedMatches;
}

}  // namespace

std::string repeatProbeNote(const RunSettings& settings, const std::vector<PairingTest>& tests) {
  std::string note;
  // Returns before any match is played.
  if (settings.plan.openings.any()) {
    return note;
  }
  for (const PairingTest& test : tests) {
    // The cheap tests stand first, since samePlay plays whole matches.
    if (builtIn(test.first) && builtIn(test.second) &&
        samePlay(settings, test.first, test.second)) {
      note += "mill-arena: " + std::string(teamName(test.first)) + " and " +
              std::string(teamName(test.second)) + " played the same games in " +
              std::to_string(ProbedMatches) +
              " matches from different seeds: a test of them counts one match over and over; " +
              OpeningsAdvice + "\n";
    }
  }
  return note;
}

}  // namespace mill::arena
