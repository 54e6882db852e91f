#include "arena/summary.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "arena/json.h"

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

const Meeting* findMeeting(const Summary& summary, int team, int opponent) {
  for (const Meeting& meeting : summary.meetings) {
    if (meeting.team == team && meeting.opponent == opponent) {
      return &meeting;
    }
  }
  return nullptr;
}

// Right-aligned in at least `least` columns, and in one more than the text where it is
// longer, so that neighbouring columns never run together.
std::string column(const std::string& text, std::size_t least) {
  const std::size_t width = std::max(least, text.size() + 1);
  return std::string(width - text.size(), ' ') + text;
}

void crosstable(std::string& text, const Summary& summary) {
  constexpr std::size_t PointsWidth = 10;
  constexpr std::size_t GamesWidth = 8;
  std::vector<std::string> cells;
  std::size_t cellWidth = CrosstableWidth;
  std::size_t pointsWidth = PointsWidth;
  std::size_t gamesWidth = GamesWidth;
  for (const Standing& standing : summary.standings) {
    for (const int opponent : summary.teams) {
      const Meeting* meeting = findMeeting(summary, standing.team, opponent);
      const bool met = opponent != standing.team && meeting != nullptr;
      cells.push_back(met ? points(meeting->halfPoints) : ".");
      cellWidth = std::max(cellWidth, cells.back().size() + 1);
    }
    pointsWidth = std::max(pointsWidth, points(standing.halfPoints).size() + 1);
    gamesWidth = std::max(gamesWidth, std::to_string(standing.games).size() + 1);
  }
  text += "Crosstable: game points against each opponent (win 1, draw 1/2)\n";
  text += "  team";
  for (const int opponent : summary.teams) {
    text += column(std::to_string(opponent), cellWidth);
  }
  text += column("points", pointsWidth) + column("games", gamesWidth) + "   score\n";
  auto cell = cells.begin();
  for (const Standing& standing : summary.standings) {
    text += format("%6d", standing.team);
    for (std::size_t i = 0; i < summary.teams.size(); ++i) {
      text += column(*cell++, cellWidth);
    }
    const double score = standing.games == 0 ? 0
                                             : Percent * static_cast<double>(standing.halfPoints) /
                                                   2 / static_cast<double>(standing.games);
    text += column(points(standing.halfPoints), pointsWidth) +
            column(std::to_string(standing.games), gamesWidth) + format("%7.1f%%\n", score);
  }
}

void pairingTable(std::string& text, const Summary& summary) {
  text +=
      "\nPairings: games won-drawn-lost and matches by the team named first (it moves first "
      "in game 1)\n";
  text +=
      "  pairing   games   won drawn  lost   matches  victories drawn defeats   "
      "pairs:  0  1/2    1  3/2    2\n";
  for (const PairingStats& pairing : summary.pairings) {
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

void teamTable(std::string& text, const Summary& summary) {
  text +=
      "\nTeams: wins by own mill and by the opponent's foul, losses by the opponent's mill "
      "and by own fouls,\ndraws at the move limit and games stopped\n";
  text +=
      "  team   games    wins    mill    foul  losses    mill   fouls   draws   limit "
      "stopped  avg moves\n";
  for (const TeamStats& stats : summary.teamStats) {
    text += format("%6d%8llu%8llu%8llu%8llu%8llu%8llu%8llu%8llu%8llu%8llu%11.1f\n", stats.team,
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
  for (const TeamStats& stats : summary.teamStats) {
    text += format("%6d", stats.team);
    for (const std::uint64_t count : stats.foulLosses) {
      text += format("%17llu", wide(count));
    }
    text += format("%8llu\n", wide(stats.stalls));
  }
}

void ratingTable(std::string& text, const Summary& summary) {
  const Ratings& ratings = summary.ratings;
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

// Half points as game points, exactly: a whole number, or one and a half.
Json gamePoints(std::uint64_t halfPoints) {
  if (halfPoints % 2 == 0) {
    return halfPoints / 2;
  }
  return static_cast<double>(halfPoints) / 2;
}

}  // namespace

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
  summary.ratings = rate(statistics);
  return summary;
}

std::string summaryText(const Summary& summary) {
  std::string text = format("mill-arena: %llu of %llu matches, %llu games, seed %llu%s\n\n",
                            wide(summary.matches), wide(summary.facts.plannedMatches),
                            wide(summary.games), wide(summary.facts.seed),
                            summary.facts.interrupted ? " (interrupted)" : "");
  crosstable(text, summary);
  pairingTable(text, summary);
  teamTable(text, summary);
  ratingTable(text, summary);
  return text;
}

std::string summaryJson(const Summary& summary) {
  Json json;
  json["seed"] = summary.facts.seed;
  json["plannedMatches"] = summary.facts.plannedMatches;
  json["matches"] = summary.matches;
  json["games"] = summary.games;
  json["interrupted"] = summary.facts.interrupted;
  Json& crosstable = json["crosstable"] = Json::array();
  for (const Meeting& meeting : summary.meetings) {
    crosstable.push_back({{"team", meeting.team},
                          {"opponent", meeting.opponent},
                          {"points", gamePoints(meeting.halfPoints)},
                          {"games", meeting.games}});
  }
  Json& pairings = json["pairings"] = Json::array();
  for (const PairingStats& pairing : summary.pairings) {
    pairings.push_back({{"first", pairing.first},
                        {"second", pairing.second},
                        {"games", pairing.games},
                        {"firstWins", pairing.firstWins},
                        {"draws", pairing.draws},
                        {"secondWins", pairing.secondWins},
                        {"matches", pairing.matches},
                        {"firstVictories", pairing.firstVictories},
                        {"drawnMatches", pairing.drawnMatches},
                        {"secondVictories", pairing.secondVictories},
                        {"pairScores", pairing.pairScores}});
  }
  Json& teams = json["teams"] = Json::array();
  for (const TeamStats& stats : summary.teamStats) {
    Json fouls = Json::object();
    for (std::size_t kind = 0; kind < foulKinds().size(); ++kind) {
      fouls[std::string(foulName(foulKinds()[kind]))] = stats.foulLosses[kind];
    }
    teams.push_back({{"team", stats.team},
                     {"games", stats.games},
                     {"millWins", stats.millWins},
                     {"foulWins", stats.foulWins},
                     {"millLosses", stats.millLosses},
                     {"foulLosses", fouls},
                     {"limitDraws", stats.limitDraws},
                     {"stoppedGames", stats.stoppedGames},
                     {"stalls", stats.stalls},
                     {"averageLength", stats.averageLength()}});
  }
  Json& ratings = json["ratings"];
  ratings["regularised"] = summary.ratings.regularised;
  Json& rated = ratings["teams"] = Json::array();
  for (const Rating& rating : summary.ratings.teams) {
    rated.push_back({{"team", rating.team},
                     {"elo", rating.elo},
                     {"low", rating.elo - rating.margin},
                     {"high", rating.elo + rating.margin},
                     {"games", rating.games},
                     {"score", rating.score}});
  }
  return jsonLine(json) + "\n";
}

}  // namespace mill::arena
