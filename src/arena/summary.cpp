/*
 * Gathers a run's statistics into one Summary and renders that value twice, as aligned text tables
 * and as a line of JSON. summarize() alone reads the Statistics; both renderers read only the
 * Summary, so text and JSON report the same figures. The text sections are appended to one string
 * in a fixed order, with Table holding their rows back until the widths can be settled. Points
 * travel as counts of half points and become decimals only where they are written.
 */
#include "arena/summary.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "arena/json.h"

namespace mill::arena {

namespace {

constexpr double Percent = 100.0;
// Serves both as the padding of an opponent's heading and as the column's usual width; the two
// must agree for a heading to end over its cells.
constexpr std::size_t CrosstableWidth = 8;

// Text beyond 255 characters is cut, not overflowed. The values pass through C varargs, so each
// must have the type its conversion expects, and a std::string has to be given as c_str().
std::string format(const char* pattern, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

// Integer arithmetic keeps the half exact: 7 half points give 7 / 2 = 3 with a remainder, so
// "3.5"; 8 give "4.0".
std::string points(std::uint64_t halfPoints) {
  return format("%llu.%d", static_cast<unsigned long long>(halfPoints / 2),
                halfPoints % 2 == 0 ? 0 : 5);
}

// std::uint64_t is a different type from one platform to another, while %llu takes exactly
// unsigned long long.
unsigned long long wide(std::uint64_t value) {
  return static_cast<unsigned long long>(value);
}

// Null when the two have not met, as summarize() stores a meeting only where games were played.
// The pointer refers into summary.meetings and lasts no longer than that list stays unchanged.
const Meeting* findMeeting(const Summary& summary, int team, int opponent) {
  for (const Meeting& meeting : summary.meetings) {
    if (meeting.team == team && meeting.opponent == opponent) {
      return &meeting;
    }
  }
  return nullptr;
}

// Columns of right-aligned cells. A column is as wide as it usually is, or one more than
// its longest cell where that is wider, so that neighbouring columns never run together;
// its heading moves right by as much as the column widens.
class Table {
 public:
  // `heading` as it stands over the column at its usual `width`.
  Table& column(std::string heading, std::size_t width) {
    headings_.push_back(std::move(heading));
    widths_.push_back(width);
    return *this;
  }

  // Cells belong to columns by position. A row may be shorter than the headings but not longer,
  // since text() uses the cell's index to look up a width.
  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

  // Needs two passes: a cell in the last row can still widen a column, so nothing is written until
  // all rows have been measured.
  std::string text() const {
    std::vector<std::size_t> widths = widths_;
    for (const auto& cells : rows_) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        // The extra one is the blank before the cell. At a usual width of 8, a cell of 7
        // characters leaves the column at 8, and one of 8 characters makes it 9.
        widths[i] = std::max(widths[i], cells[i].size() + 1);
      }
    }
    std::string text;
    for (std::size_t i = 0; i < headings_.size(); ++i) {
      // A heading brings its own padding for the usual width, so only the growth goes in front:
      // one blank when 8 became 9. Widths never shrink below the usual, which keeps the unsigned
      // difference from wrapping.
      text += std::string(widths[i] - widths_[i], ' ') + headings_[i];
    }
    text += '\n';
    for (const auto& cells : rows_) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        text += std::string(widths[i] - std::min(widths[i], cells[i].size()), ' ') + cells[i];
      }
      text += '\n';
    }
    return text;
  }

 private:
  std::vector<std::string> headings_;
  // The usual widths. text() widens a copy, because it needs these unchanged to work out how far
  // each heading moves.
  std::vector<std::size_t> widths_;
  std::vector<std::vector<std::string>> rows_;
};

constexpr std::size_t TeamWidth = 6;
constexpr std::size_t CountWidth = 8;

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// Takes a fraction, not a percentage: 0.625 gives "62.5%".
std::string percent(double share) {
  return format("%.1f%%", Percent * share);
}

// Rows follow summary.standings and columns summary.teams; summarize() builds both in the same
// order, so a team's own cell falls on the diagonal.
void crosstable(std::string& text, const Summary& summary) {
  constexpr std::size_t PointsWidth = 10;
  Table table;
  table.column("  team", TeamWidth);
  for (const int opponent : summary.teams) {
    table.column(format("%*d", static_cast<int>(CrosstableWidth), opponent), CrosstableWidth);
  }
  table.column("    points", PointsWidth).column("   games", CountWidth).column("   score", CountWidth);
  for (const Standing& standing : summary.standings) {
    std::vector<std::string> cells{std::to_string(standing.team)};
    for (const int opponent : summary.teams) {
      const Meeting* meeting = findMeeting(summary, standing.team, opponent);
      // The list of meetings can hold a team's games against itself; the diagonal shows a dot even
      // then, the same as for a pair that never met.
      const bool met = opponent != standing.team && meeting != nullptr;
      cells.push_back(met ? points(meeting->halfPoints) : ".");
    }
    // Half points are halved before the division: 7 half points in 5 games are 3.5 / 5 = 0.7,
    // shown as 70.0%. A team without counted games scores 0 instead of dividing by zero.
    const double score = standing.games == 0 ? 0
                                             : static_cast<double>(standing.halfPoints) / 2 /
                                                   static_cast<double>(standing.games);
    cells.insert(cells.end(), {points(standing.halfPoints), number(standing.games), percent(score)});
    table.row(std::move(cells));
  }
  text += "Crosstable: game points against each opponent (win 1, draw 1/2)\n";
  text += table.text();
}

// Nine cells come from named fields and the rest from pairScores, whose order has to follow the
// last five headings: 0, 1/2, 1, 3/2 and 2 points.
void pairingTable(std::string& text, const Summary& summary) {
  Table table;
  table.column("  pairing", 9).column("   games", 8).column("   won", 6).column(" drawn", 6);
  table.column("  lost", 6).column("   matches", 10).column("  victories", 11);
  table.column(" drawn", 6).column(" defeats", 8).column("   pairs:  0", 13);
  table.column("  1/2", 5).column("    1", 5).column("  3/2", 5).column("    2", 5);
  for (const PairingStats& pairing : summary.pairings) {
    std::vector<std::string> cells{
        format("%2d - %-2d", pairing.first, pairing.second),
        number(pairing.games),
        number(pairing.firstWins),
        number(pairing.draws),
        number(pairing.secondWins),
        number(pairing.matches),
        number(pairing.firstVictories),
        number(pairing.drawnMatches),
        number(pairing.secondVictories),
    };
    for (const std::uint64_t count : pairing.pairScores) {
      cells.push_back(number(count));
    }
    table.row(std::move(cells));
  }
  text +=
      "\nPairings: games won-drawn-lost and matches by the team named first (it moves first "
      "in game 1)\n";
  text += table.text();
}

// Builds two tables over the same teams: results by how the games ended, then a breakdown of the
// fouls behind the losses.
void teamTable(std::string& text, const Summary& summary) {
  Table teams;
  teams.column("  team", TeamWidth);
  for (const char* heading : {"games", "wins", "mill", "foul", "losses", "mill", "fouls", "draws",
                              "limit", "stopped"}) {
    teams.column(format("%8s", heading), CountWidth);
  }
  teams.column("  avg moves", 11);
  for (const TeamStats& stats : summary.teamStats) {
    teams.row({std::to_string(stats.team), number(stats.games), number(stats.wins()),
               number(stats.millWins), number(stats.foulWins), number(stats.losses()),
               number(stats.millLosses), number(stats.foulLossTotal()), number(stats.draws()),
               number(stats.limitDraws), number(stats.stoppedGames),
               format("%.1f", stats.averageLength())});
  }
  text +=
      "\nTeams: wins by own mill and by the opponent's foul, losses by the opponent's mill "
      "and by own fouls,\ndraws at the move limit and games stopped\n";
  text += teams.text();

  constexpr std::size_t FoulWidth = 17;
  Table fouls;
  fouls.column("  team", TeamWidth);
  for (const Verdict kind : foulKinds()) {
    // The std::string supplies the terminating null that %s needs, and the temporary lives until
    // format() has returned.
    fouls.column(format("%17s", std::string(foulName(kind)).c_str()), FoulWidth);
  }
  fouls.column("   stuck", CountWidth);
  for (const TeamStats& stats : summary.teamStats) {
    std::vector<std::string> cells{std::to_string(stats.team)};
    // The counts carry no names here, so foulLosses must run in the order of foulKinds(), which
    // made the headings. summaryJson() depends on the same order.
    for (const std::uint64_t count : stats.foulLosses) {
      cells.push_back(number(count));
    }
    cells.push_back(number(stats.stalls));
    fouls.row(std::move(cells));
  }
  text += "\nOwn fouls by kind\n";
  text += fouls.text();
}

void ratingTable(std::string& text, const Summary& summary) {
  const Ratings& ratings = summary.ratings;
  text += "\nRatings: Elo by maximum likelihood from all games, draws as half points\n";
  Table table;
  table.column("  rank", TeamWidth).column("  team", TeamWidth).column("      elo", 9);
  table.column("   95% interval", 18).column("   games", CountWidth).column("   score", CountWidth);
  int rank = 0;
  for (const Rating& rating : ratings.teams) {
    // The rank is the place in ratings.teams, so teams with equal ratings still get different
    // ranks. In the interval the low end is padded on its left and the high end on its right,
    // which lines up the dots: 12.34 with a margin of 20 gives -7.7..+32.3.
    table.row({std::to_string(++rank), std::to_string(rating.team), format("%+.1f", rating.elo),
               format("%+7.1f..%+-7.1f", rating.elo - rating.margin, rating.elo + rating.margin),
               number(rating.games), percent(rating.score)});
  }
  text += table.text();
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
  // The JSON number is an integer where it can be: 6 half points are written as 3, and 7 as 3.5.
  if (halfPoints % 2 == 0) {
    return halfPoints / 2;
  }
  return static_cast<double>(halfPoints) / 2;
}

}  // namespace

// Visits ordered pairs of teams, so a meeting of teams 1 and 2 is stored twice, once from each
// side with that side's half points.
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
      // Games of a team against itself stay in the meetings but out of its standing, where they
      // would count as both its gain and its loss.
      if (opponent != team) {
        standing.halfPoints += halves;
        standing.games += games;
      }
    }
    summary.standings.push_back(standing);
    summary.teamStats.push_back(statistics.team(team));
    // The tables and the JSON print the number stored here, so it is set from the loop and does
    // not depend on what statistics.team() filled in.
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
  // The array is put in place first and filled through the reference. Each such reference is done
  // with before the next key is added to json, so it does not matter if that addition moves the
  // values.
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
    // One index walks both lists, pairing each foul's name with its count.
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
