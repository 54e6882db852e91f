/*
 * Builds one JSON object from a finished summary and returns it as a line of text. summaryJson
 * writes the top-level keys in turn and leaves the sequential tests, the paired results and the
 * half points to small helpers. Each array is first put into its object and then filled through a
 * reference, which is done with before the next key is added to the object that holds it. Several
 * keys are left out when the run had nothing for them, so a reader must expect them to be absent.
 */
#include "arena/stats/summary_json.h"

#include <cmath>

#include "arena/stats/summary_lookup.h"
#include "records/json.h"
#include "records/names.h"

namespace mill::arena {

namespace {

// A figure for JSON, where an infinity has no number: null.
Json finite(double value) {
  // isfinite turns down NaN as well, so that becomes null too.
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// The Elo figures and their limits go through finite because a share of 0 or 1 gives an infinite
// Elo; score, variance, superiority and draw ratio are written as they are.
Json pairsJson(const PairedResult& result) {
  return {{"score", result.score},
          {"variance", result.variance},
          {"elo", finite(result.elo)},
          {"eloLow", finite(result.eloLow)},
          {"eloHigh", finite(result.eloHigh)},
          {"normalizedElo", finite(result.normalizedElo)},
          {"normalizedLow", finite(result.normalizedLow)},
          {"normalizedHigh", finite(result.normalizedHigh)},
          {"superiority", result.superiority},
          {"drawRatio", result.drawRatio}};
}

// Needs at least one test, since the first one supplies the settings and bounds that stand for all
// pairings; summaryJson calls it only when there is one.
Json testsJson(const Summary& summary) {
  const std::vector<PairingTest>& tests = summary.facts.tests;
  const SprtSettings& settings = tests.front().sprt.settings();
  Json json = {{"settings", sprtSettingsText(settings)},
               {"elo0", settings.elo0},
               {"elo1", settings.elo1},
               {"alpha", settings.alpha},
               {"beta", settings.beta},
               {"model", settings.model == EloModel::Logistic ? "logistic" : "normalized"},
               {"lower", tests.front().sprt.bounds().lower},
               {"upper", tests.front().sprt.bounds().upper},
               {"stoppedRun", summary.facts.stoppedByTests}};
  Json& pairings = json["pairings"] = Json::array();
  for (const PairingTest& test : tests) {
    pairings.push_back({{"first", test.first},
                        {"second", test.second},
                        {"firstName", nameOf(summary, test.first)},
                        {"secondName", nameOf(summary, test.second)},
                        {"verdict", verdictName(test.sprt.verdict())},
                        {"llr", test.sprt.llr()},
                        {"matches", test.sprt.matches()},
                        {"pairScores", test.sprt.counts()}});
  }
  return json;
}

// Half points as game points, exactly: a whole number, or one and a half.
Json gamePoints(std::uint64_t halfPoints) {
  // 7 half points give 3.5 and 6 give the integer 3, so a whole score is written without a decimal
  // point.
  if (halfPoints % 2 == 0) {
    return halfPoints / 2;
  }
  return static_cast<double>(halfPoints) / 2;
}

}  // namespace

std::string summaryJson(const Summary& summary) {
  Json json;
  json["seed"] = summary.facts.seed;
  json["plannedMatches"] = summary.facts.plannedMatches;
  json["matches"] = summary.matches;
  json["games"] = summary.games;
  json["interrupted"] = summary.facts.interrupted;
  if (summary.facts.openings.any()) {
    json["openings"] = openingsSummaryJson(summary.facts.openings);
  }
  if (!summary.facts.tests.empty()) {
    json["sprt"] = testsJson(summary);
  }
  // The array is assigned before the loop so that a run without meetings writes an empty list
  // instead of null.
  Json& crosstable = json["crosstable"] = Json::array();
  for (const Meeting& meeting : summary.meetings) {
    crosstable.push_back({{"team", meeting.team},
                          {"opponent", meeting.opponent},
                          {"teamName", nameOf(summary, meeting.team)},
                          {"opponentName", nameOf(summary, meeting.opponent)},
                          {"points", gamePoints(meeting.halfPoints)},
                          {"games", meeting.games}});
  }
  Json& pairings = json["pairings"] = Json::array();
  // One index walks both pairings and pairResults, so they must have the same length and order.
  for (std::size_t i = 0; i < summary.pairings.size(); ++i) {
    const PairingStats& pairing = summary.pairings[i];
    pairings.push_back({{"first", pairing.first},
                        {"second", pairing.second},
                        {"firstName", nameOf(summary, pairing.first)},
                        {"secondName", nameOf(summary, pairing.second)},
                        {"games", pairing.games},
                        {"firstWins", pairing.firstWins},
                        {"draws", pairing.draws},
                        {"secondWins", pairing.secondWins},
                        {"matches", pairing.matches},
                        {"firstVictories", pairing.firstVictories},
                        {"drawnMatches", pairing.drawnMatches},
                        {"secondVictories", pairing.secondVictories},
                        {"pairScores", pairing.pairScores},
                        {"pairs", pairsJson(summary.pairResults[i])}});
    // Either key is written only when true, and a pairing gets at most one: repeats is asked
    // first, and alwaysLevel only when it says no.
    if (pairing.repeats()) {
      // Every match the same two games: more of them tell nothing more.
      pairings.back()["sameGames"] = true;
    } else if (pairing.alwaysLevel()) {
      pairings.back()["alwaysLevel"] = true;
    }
  }
  Json& teams = json["teams"] = Json::array();
  for (const TeamStats& stats : summary.teamStats) {
    Json fouls = Json::object();
    // foulLosses is indexed by a kind's place in foulKinds(), so the two must keep the same order;
    // kinds with no losses are written as 0.
    for (std::size_t kind = 0; kind < foulKinds().size(); ++kind) {
      fouls[std::string(foulName(foulKinds()[kind]))] = stats.foulLosses[kind];
    }
    teams.push_back({{"team", stats.team},
                     {"name", nameOf(summary, stats.team)},
                     {"games", stats.games},
                     {"millWins", stats.millWins},
                     {"foulWins", stats.foulWins},
                     {"millLosses", stats.millLosses},
                     {"foulLosses", fouls},
                     {"limitDraws", stats.limitDraws},
                     {"stoppedGames", stats.stoppedGames},
                     {"stalls", stats.stalls},
                     {"averageLength", stats.averageLength()}});
    // The flag belongs to the whole run: once it is set, every team gets these keys, with zeros
    // where it had no forfeits.
    if (summary.forfeits) {
      Json forfeits = Json::object();
      for (std::size_t kind = 0; kind < failureKinds().size(); ++kind) {
        forfeits[std::string(failureName(failureKinds()[kind]))] = stats.forfeitLosses[kind];
      }
      teams.back()["forfeitWins"] = stats.forfeitWins;
      teams.back()["forfeitLosses"] = forfeits;
    }
    // The longest time is kept in microseconds and written in milliseconds: 2500 becomes 2.5.
    if (summary.times) {
      constexpr double MicrosPerMilli = 1000.0;
      teams.back()["time"] = {
          {"moves", stats.timedMoves},
          {"millisecondsPerMove", stats.millisecondsPerMove()},
          {"longestMilliseconds", static_cast<double>(stats.longestMicros) / MicrosPerMilli},
          {"timeForfeits", stats.timeForfeits()}};
    }
    // Unlike the two flags above, this is asked team by team, so in one run some teams can have
    // these keys and others not.
    if (stats.judgedGames > 0) {
      Json& team = teams.back();
      Json blunders = Json::object();
      Json rates = Json::object();
      for (const Judgement kind : Blunders) {
        blunders[std::string(judgementName(kind))] = stats.judged(kind);
        rates[std::string(judgementName(kind))] = stats.blundersPer100(kind);
      }
      team["judgedGames"] = stats.judgedGames;
      team["judgedMoves"] = stats.judgedMoves;
      team["accuracy"] = stats.accuracy();
      team["blunders"] = blunders;
      team["blundersPerHundredMoves"] = rates;
      team["slowMoves"] = stats.judged(Judgement::Slow);
      team["hastyMoves"] = stats.judged(Judgement::Hasty);
      team["thrownWinsPerGame"] = stats.thrownWinsPerGame();
      team["winsLetGo"] = stats.winsLetGo;
      team["wonFromLost"] = stats.wonFromLost;
    }
  }
  Json& ratings = json["ratings"];
  ratings["regularised"] = summary.ratings.regularised;
  Json& rated = ratings["teams"] = Json::array();
  // No rank is written; a team's place in the array is the rank that the text table shows.
  for (const Rating& rating : summary.ratings.teams) {
    // The interval lies evenly around the rating: elo 40 with margin 15 gives low 25 and high 55.
    rated.push_back({{"team", rating.team},
                     {"name", nameOf(summary, rating.team)},
                     {"elo", rating.elo},
                     {"low", rating.elo - rating.margin},
                     {"high", rating.elo + rating.margin},
                     {"games", rating.games},
                     {"score", rating.score},
                     {"foulRate", foulRate(summary, rating.team)}});
  }
  if (!summary.accuracyRanking.empty()) {
    json["accuracyRanking"] = summary.accuracyRanking;
  }
  return jsonLine(json) + "\n";
}

}  // namespace mill::arena
