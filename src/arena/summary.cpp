#include "arena/summary.h"

#include <cstdio>
#include <string_view>

#include "arena/json.h"
#include "arena/ratings.h"

namespace mill::arena {

namespace {

constexpr double Percent = 100.0;
constexpr int CrosstableWidth = 8;

std::string format(const char* pattern, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

std::string points(std::uint64_t halfPoints) {
  return format("%llu.%d", static_cast<unsigned long long>(halfPoints / 2),
                halfPoints % 2 == 0 ? 0 : 5);
}

unsigned long long wide(std::uint64_t value) {
  return static_cast<unsigned long long>(value);
}

// Half points and games of a team against every other team (not against itself).
std::pair<std::uint64_t, std::uint64_t> totalsAgainstOthers(const Statistics& statistics,
                                                            int team) {
  std::uint64_t halves = 0;
  std::uint64_t games = 0;
  for (const int opponent : statistics.teams()) {
    if (opponent != team) {
      halves += statistics.halfPoints(team, opponent);
      games += statistics.gamesBetween(team, opponent);
    }
  }
  return {halves, games};
}

void crosstable(std::string& text, const Statistics& statistics) {
  text += "Crosstable: game points against each opponent (win 1, draw 1/2)\n";
  text += "  team";
  for (const int opponent : statistics.teams()) {
    text += format("%*d", CrosstableWidth, opponent);
  }
  text += "    points   games   score\n";
  for (const int team : statistics.teams()) {
    text += format("%6d", team);
    for (const int opponent : statistics.teams()) {
      const bool met = opponent != team && statistics.gamesBetween(team, opponent) > 0;
      text += format("%*s", CrosstableWidth,
                     met ? points(statistics.halfPoints(team, opponent)).c_str() : ".");
    }
    const auto [halves, games] = totalsAgainstOthers(statistics, team);
    const double score = games == 0 ? 0 : Percent * static_cast<double>(halves) / 2 / games;
    text += format("%10s%8llu%7.1f%%\n", points(halves).c_str(), wide(games), score);
  }
}

void pairingTable(std::string& text, const Statistics& statistics) {
  text +=
      "\nPairings: games won-drawn-lost and matches by the team named first (it moves first "
      "in game 1)\n";
  text +=
      "  pairing   games   won drawn  lost   matches  victories drawn defeats   "
      "pairs:  0  1/2    1  3/2    2\n";
  for (const PairingStats& pairing : statistics.pairings()) {
    text += format(
        "  %2d - %-2d %7llu %5llu %5llu %5llu %9llu %10llu %5llu %7llu %12llu %4llu "
        "%4llu %4llu %4llu\n",
        pairing.first, pairing.second, wide(pairing.games), wide(pairing.firstWins),
        wide(pairing.draws), wide(pairing.secondWins), wide(pairing.matches),
        wide(pairing.firstVictories), wide(pairing.drawnMatches), wide(pairing.secondVictories),
        wide(pairing.pairScores[0]), wide(pairing.pairScores[1]), wide(pairing.pairScores[2]),
        wide(pairing.pairScores[3]), wide(pairing.pairScores[4]));
  }
}

void teamTable(std::string& text, const Statistics& statistics) {
  text +=
      "\nTeams: wins by own mill and by the opponent's foul, losses by the opponent's mill "
      "and by own fouls,\ndraws at the move limit and games stopped\n";
  text +=
      "  team   games    wins    mill    foul  losses    mill   fouls   draws   limit "
      "stopped  avg moves\n";
  for (const int team : statistics.teams()) {
    const TeamStats& stats = statistics.team(team);
    text += format("%6d%8llu%8llu%8llu%8llu%8llu%8llu%8llu%8llu%8llu%8llu%11.1f\n", team,
                   wide(stats.games), wide(stats.wins()), wide(stats.millWins),
                   wide(stats.foulWins), wide(stats.losses()), wide(stats.millLosses),
                   wide(stats.foulLossTotal()), wide(stats.draws()), wide(stats.limitDraws),
                   wide(stats.stoppedGames), stats.averageLength());
  }
  text += "\nOwn fouls by kind\n  team";
  for (const Verdict kind : foulKinds()) {
    text += format("%17s", std::string(foulName(kind)).c_str());
  }
  text += "   stuck\n";
  for (const int team : statistics.teams()) {
    const TeamStats& stats = statistics.team(team);
    text += format("%6d", team);
    for (const std::uint64_t count : stats.foulLosses) {
      text += format("%17llu", wide(count));
    }
    text += format("%8llu\n", wide(stats.stalls));
  }
}

void ratingTable(std::string& text, const Statistics& statistics) {
  const Ratings ratings = rate(statistics);
  text += "\nRatings: Elo by maximum likelihood from all games, draws as half points\n";
  text += "  rank  team      elo   95% interval   games   score\n";
  int rank = 0;
  for (const Rating& rating : ratings.teams) {
    text += format("%6d%6d%+9.1f  %+7.1f..%+-7.1f%8llu%7.1f%%\n", ++rank, rating.team, rating.elo,
                   rating.elo - rating.margin, rating.elo + rating.margin, wide(rating.games),
                   Percent * rating.score);
  }
  if (ratings.teams.empty()) {
    text += "  (no team has met another)\n";
  }
  if (ratings.regularised) {
    text +=
        "  A team won or lost every game against some of the others, which alone would rate "
        "it\n  without bound; one drawn game per pairing was added to keep the ratings "
        "finite.\n";
  }
}

}  // namespace

std::string summaryText(const Statistics& statistics, const RunFacts& facts) {
  std::string text =
      format("mill-arena: %llu of %llu matches, %llu games, seed %llu%s\n\n",
             wide(statistics.matches()), wide(facts.plannedMatches), wide(statistics.games()),
             wide(facts.seed), facts.interrupted ? " (interrupted)" : "");
  crosstable(text, statistics);
  pairingTable(text, statistics);
  teamTable(text, statistics);
  ratingTable(text, statistics);
  return text;
}

std::string summaryJson(const Statistics& statistics, const RunFacts& facts) {
  JsonWriter json;
  json.beginObject();
  json.key("seed").value(facts.seed);
  json.key("plannedMatches").value(facts.plannedMatches);
  json.key("matches").value(statistics.matches());
  json.key("games").value(statistics.games());
  json.key("interrupted").value(facts.interrupted);
  json.key("crosstable").beginArray();
  for (const int team : statistics.teams()) {
    for (const int opponent : statistics.teams()) {
      const std::uint64_t games = statistics.gamesBetween(team, opponent);
      if (games == 0) {
        continue;
      }
      json.beginObject();
      json.key("team").value(team).key("opponent").value(opponent);
      json.key("points").value(static_cast<double>(statistics.halfPoints(team, opponent)) / 2);
      json.key("games").value(games);
      json.endObject();
    }
  }
  json.endArray();
  json.key("pairings").beginArray();
  for (const PairingStats& pairing : statistics.pairings()) {
    json.beginObject();
    json.key("first").value(pairing.first).key("second").value(pairing.second);
    json.key("games").value(pairing.games);
    json.key("firstWins").value(pairing.firstWins);
    json.key("draws").value(pairing.draws);
    json.key("secondWins").value(pairing.secondWins);
    json.key("matches").value(pairing.matches);
    json.key("firstVictories").value(pairing.firstVictories);
    json.key("drawnMatches").value(pairing.drawnMatches);
    json.key("secondVictories").value(pairing.secondVictories);
    json.key("pairScores").beginArray();
    for (const std::uint64_t count : pairing.pairScores) {
      json.value(count);
    }
    json.endArray();
    json.endObject();
  }
  json.endArray();
  json.key("teams").beginArray();
  for (const int team : statistics.teams()) {
    const TeamStats& stats = statistics.team(team);
    json.beginObject();
    json.key("team").value(team);
    json.key("games").value(stats.games);
    json.key("millWins").value(stats.millWins);
    json.key("foulWins").value(stats.foulWins);
    json.key("millLosses").value(stats.millLosses);
    json.key("foulLosses").beginObject();
    for (std::size_t kind = 0; kind < foulKinds().size(); ++kind) {
      json.key(foulName(foulKinds()[kind])).value(stats.foulLosses[kind]);
    }
    json.endObject();
    json.key("limitDraws").value(stats.limitDraws);
    json.key("stoppedGames").value(stats.stoppedGames);
    json.key("stalls").value(stats.stalls);
    json.key("averageLength").value(stats.averageLength());
    json.endObject();
  }
  json.endArray();
  const Ratings ratings = rate(statistics);
  json.key("ratings").beginObject();
  json.key("regularised").value(ratings.regularised);
  json.key("teams").beginArray();
  for (const Rating& rating : ratings.teams) {
    json.beginObject();
    json.key("team").value(rating.team);
    json.key("elo").value(rating.elo);
    json.key("low").value(rating.elo - rating.margin);
    json.key("high").value(rating.elo + rating.margin);
    json.key("games").value(rating.games);
    json.key("score").value(rating.score);
    json.endObject();
  }
  json.endArray();
  json.endObject();
  json.endObject();
  return json.text() + "\n";
}

}  // namespace mill::arena
