#include "arena/stats/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "records/json.h"
#include "external/external_player.h"

namespace mill::arena {

namespace {

constexpr double Percent = 100.0;
constexpr std::size_t CrosstableWidth = 8;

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

// Columns of right-aligned cells. A column is as wide as it usually is, or one more than
// its longest cell where that is wider, so that neighbouring columns never run together;
// its heading moves right by as much as the column widens.
class Table {
 public:
  // `heading` as it stands over the column at its usual `width`.
  Table& column(std::string heading, std::size_t width) {
    headings_.push_back(std::move(heading));
    widths_.push_back(width);
    left_.push_back(false);
    return *this;
  }
  // A column of names, which read best lined up on their left: the cells and the heading
  // (two spaces in front of it) start where the column starts.
  Table& leftColumn(std::string heading, std::size_t width) {
    column("  " + std::move(heading), width);
    left_.back() = true;
    return *this;
  }

  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

  std::string text() const {
    std::vector<std::size_t> widths = widths_;
    for (const auto& cells : rows_) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        widths[i] = std::max(widths[i], cells[i].size() + (left_[i] ? 2 : 1));
      }
    }
    const auto pad = [](std::size_t width, std::size_t used) {
      return std::string(width - std::min(width, used), ' ');
    };
    // A line ends at its last cell, whatever padding a name column at the end left.
    const auto endLine = [](std::string& text) {
      text.erase(text.find_last_not_of(' ') + 1);
      text += '\n';
    };
    std::string text;
    for (std::size_t i = 0; i < headings_.size(); ++i) {
      text += left_[i] ? headings_[i] + pad(widths[i], headings_[i].size())
                       : pad(widths[i], widths_[i]) + headings_[i];
    }
    endLine(text);
    for (const auto& cells : rows_) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        text += left_[i] ? "  " + cells[i] + pad(widths[i], cells[i].size() + 2)
                         : pad(widths[i], cells[i].size()) + cells[i];
      }
      endLine(text);
    }
    return text;
  }

 private:
  std::vector<std::string> headings_;
  std::vector<std::size_t> widths_;
  std::vector<bool> left_;
  std::vector<std::vector<std::string>> rows_;
};

constexpr std::size_t TeamWidth = 6;
constexpr std::size_t CountWidth = 8;

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

std::string percent(double share) {
  return format("%.1f%%", Percent * share);
}

// Names are at least this wide in the tables, as wide as the built-in ones.
constexpr std::size_t NameWidth = 8;

const std::string& nameOf(const Summary& summary, int team) {
  static const std::string Unnamed;
  const auto found = summary.names.find(team);
  return found == summary.names.end() ? Unnamed : found->second;
}

// A team as the tables of pairings show it: number and name.
std::string teamLabel(const Summary& summary, int team) {
  return std::to_string(team) + " " + nameOf(summary, team);
}
std::string pairingLabel(const Summary& summary, int first, int second) {
  return teamLabel(summary, first) + " - " + teamLabel(summary, second);
}

// An Elo figure; the infinities of a score of 0 or 1 as words.
std::string eloText(double elo) {
  if (std::isinf(elo)) {
    return elo > 0 ? "+inf" : "-inf";
  }
  return format("%+.1f", elo);
}

// A figure for JSON, where an infinity has no number: null.
Json finite(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

void crosstable(std::string& text, const Summary& summary) {
  constexpr std::size_t PointsWidth = 10;
  Table table;
  table.column("  team", TeamWidth).leftColumn("name", NameWidth);
  for (const int opponent : summary.teams) {
    table.column(format("%*d", static_cast<int>(CrosstableWidth), opponent), CrosstableWidth);
  }
  table.column("    points", PointsWidth)
      .column("   games", CountWidth)
      .column("   score", CountWidth);
  for (const Standing& standing : summary.standings) {
    std::vector<std::string> cells{std::to_string(standing.team), nameOf(summary, standing.team)};
    for (const int opponent : summary.teams) {
      const Meeting* meeting = findMeeting(summary, standing.team, opponent);
      const bool met = opponent != standing.team && meeting != nullptr;
      cells.push_back(met ? points(meeting->halfPoints) : ".");
    }
    const double score = standing.games == 0 ? 0
                                             : static_cast<double>(standing.halfPoints) / 2 /
                                                   static_cast<double>(standing.games);
    cells.insert(cells.end(),
                 {points(standing.halfPoints), number(standing.games), percent(score)});
    table.row(std::move(cells));
  }
  text += "Crosstable: game points against each opponent (win 1, draw 1/2)\n";
  text += table.text();
}

void pairingTable(std::string& text, const Summary& summary) {
  Table table;
  table.leftColumn("pairing", 9).column("   games", 8).column("   won", 6).column(" drawn", 6);
  table.column("  lost", 6).column("   matches", 10).column("  victories", 11);
  table.column(" drawn", 6).column(" defeats", 8).column("   pairs:  0", 13);
  table.column("  1/2", 5).column("    1", 5).column("  3/2", 5).column("    2", 5);
  for (const PairingStats& pairing : summary.pairings) {
    std::vector<std::string> cells{
        pairingLabel(summary, pairing.first, pairing.second),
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

void teamTable(std::string& text, const Summary& summary) {
  // Forfeits get columns of their own only in runs that had any, so that a run of the
  // built-in players reads as it always has.
  const bool forfeits = summary.forfeits;
  Table teams;
  teams.column("  team", TeamWidth).leftColumn("name", NameWidth);
  std::vector<std::string_view> headings{"games", "wins", "mill", "foul"};
  if (forfeits) {
    headings.push_back("forfeit");
  }
  headings.insert(headings.end(), {"losses", "mill", "fouls"});
  if (forfeits) {
    headings.push_back("forfeits");
  }
  headings.insert(headings.end(), {"draws", "limit", "stopped"});
  for (const std::string_view heading : headings) {
    // A blank before every heading, however long.
    const std::size_t width = std::max(CountWidth, heading.size() + 1);
    teams.column(format("%*s", static_cast<int>(width), std::string(heading).c_str()), width);
  }
  teams.column("  avg moves", 11);
  for (const TeamStats& stats : summary.teamStats) {
    std::vector<std::string> cells{std::to_string(stats.team), nameOf(summary, stats.team),
                                   number(stats.games),        number(stats.wins()),
                                   number(stats.millWins),     number(stats.foulWins)};
    if (forfeits) {
      cells.push_back(number(stats.forfeitWins));
    }
    cells.insert(cells.end(), {number(stats.losses()), number(stats.millLosses),
                               number(stats.foulLossTotal())});
    if (forfeits) {
      cells.push_back(number(stats.forfeitLossTotal()));
    }
    cells.insert(cells.end(), {number(stats.draws()), number(stats.limitDraws),
                               number(stats.stoppedGames), format("%.1f", stats.averageLength())});
    teams.row(std::move(cells));
  }
  text += forfeits ? "\nTeams: wins by own mill, by the opponent's foul and by its forfeit, losses "
                     "by the opponent's mill,\nby own fouls and by own forfeits, draws at the "
                     "move limit and games stopped\n"
                   : "\nTeams: wins by own mill and by the opponent's foul, losses by the "
                     "opponent's mill and by own fouls,\ndraws at the move limit and games "
                     "stopped\n";
  text += teams.text();

  constexpr std::size_t FoulWidth = 17;
  Table fouls;
  fouls.column("  team", TeamWidth).leftColumn("name", NameWidth);
  for (const Verdict kind : foulKinds()) {
    fouls.column(format("%17s", std::string(foulName(kind)).c_str()), FoulWidth);
  }
  fouls.column("   stuck", CountWidth);
  if (forfeits) {
    for (const Failure kind : failureKinds()) {
      fouls.column(format("%9s", std::string(failureName(kind)).c_str()), CountWidth);
    }
  }
  for (const TeamStats& stats : summary.teamStats) {
    std::vector<std::string> cells{std::to_string(stats.team), nameOf(summary, stats.team)};
    for (const std::uint64_t count : stats.foulLosses) {
      cells.push_back(number(count));
    }
    cells.push_back(number(stats.stalls));
    if (forfeits) {
      for (const std::uint64_t count : stats.forfeitLosses) {
        cells.push_back(number(count));
      }
    }
    fouls.row(std::move(cells));
  }
  text += forfeits ? "\nOwn fouls by kind, and own forfeits by reason\n" : "\nOwn fouls by kind\n";
  text += fouls.text();
}

void ratingTable(std::string& text, const Summary& summary) {
  const Ratings& ratings = summary.ratings;
  text +=
      "\nRatings: Elo by maximum likelihood from all games, draws as half points; 95% intervals "
      "from\nthe spread of whole matches\n";
  Table table;
  table.column("  rank", TeamWidth).column("  team", TeamWidth).leftColumn("name", NameWidth);
  table.column("      elo", 9);
  table.column("   95% interval", 18).column("   games", CountWidth).column("   score", CountWidth);
  int rank = 0;
  for (const Rating& rating : ratings.teams) {
    table.row({std::to_string(++rank), std::to_string(rating.team), nameOf(summary, rating.team),
               format("%+.1f", rating.elo),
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

void pairTable(std::string& text, const Summary& summary) {
  text +=
      "\nPairs: each match (two games, sides exchanged) as one trial, seen from the team "
      "named first\n"
      "  0 .. 2     matches in which the first team scored 0, 1/2, 1, 3/2 or 2 points\n"
      "  score      its share of the points\n"
      "  elo, 95%   Elo difference from that share, with its 95% interval from the spread of "
      "the matches\n"
      "  nelo, 95%  normalised Elo: the share's distance from 1/2 in units of its spread\n"
      "  los        likelihood of superiority: that the first team is the stronger\n"
      "  draws      draw ratio: share of the matches that ended level, 1 point each\n";
  Table table;
  table.leftColumn("pairing", 9);
  for (const char* heading : {"0", "1/2", "1", "3/2", "2"}) {
    table.column(format("%7s", heading), 7);
  }
  table.column("  score", 7).column("      elo", 9).column("   95%              ", 20);
  table.column("     nelo", 9).column("   95%              ", 20);
  table.column("    los", 7).column("  draws", 7);
  for (std::size_t i = 0; i < summary.pairings.size(); ++i) {
    const PairingStats& pairing = summary.pairings[i];
    const PairedResult& result = summary.pairResults[i];
    std::vector<std::string> cells{pairingLabel(summary, pairing.first, pairing.second)};
    for (const std::uint64_t count : pairing.pairScores) {
      cells.push_back(number(count));
    }
    cells.insert(
        cells.end(),
        {format("%.3f", result.score), eloText(result.elo),
         format("%8s..%-8s", eloText(result.eloLow).c_str(), eloText(result.eloHigh).c_str()),
         eloText(result.normalizedElo),
         format("%8s..%-8s", eloText(result.normalizedLow).c_str(),
                eloText(result.normalizedHigh).c_str()),
         format("%.3f", result.superiority), format("%.3f", result.drawRatio)});
    table.row(std::move(cells));
  }
  text += table.text();
}

std::string verdictText(const Summary& summary, const PairingTest& test) {
  switch (test.sprt.verdict()) {
    case SprtVerdict::AcceptH1:
      return "H1 accepted: " + nameOf(summary, test.first) + " is stronger by at least elo1";
    case SprtVerdict::AcceptH0:
      return "H0 accepted: " + nameOf(summary, test.first) + " is stronger by at most elo0";
    case SprtVerdict::Undecided:
      break;
  }
  return "none yet";
}

void testTable(std::string& text, const Summary& summary) {
  const std::vector<PairingTest>& tests = summary.facts.tests;
  if (tests.empty()) {
    return;
  }
  const SprtBounds& bounds = tests.front().sprt.bounds();
  text += format(
      "\nSequential test on the matches, %s:\nH0, the first team is stronger by at most elo0; "
      "H1, by at least elo1; the log-likelihood ratio\nof H1 against H0 accepts H0 at %+.3f "
      "or below and H1 at %+.3f or above\n",
      sprtSettingsText(tests.front().sprt.settings()).c_str(), bounds.lower, bounds.upper);
  Table table;
  table.leftColumn("pairing", 9).column("   matches", 10).column("       LLR", 10);
  table.leftColumn("verdict", 9);
  for (const PairingTest& test : tests) {
    table.row({pairingLabel(summary, test.first, test.second), number(test.sprt.matches()),
               format("%+.3f", test.sprt.llr()), verdictText(summary, test)});
  }
  text += table.text();
}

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

const TeamStats* findTeamStats(const Summary& summary, int team) {
  for (const TeamStats& stats : summary.teamStats) {
    if (stats.team == team) {
      return &stats;
    }
  }
  return nullptr;
}

void judgedPlayTable(std::string& text, const Summary& summary) {
  Table table;
  table.column("  team", TeamWidth).leftColumn("name", NameWidth);
  table.column("    moves", 9).column("  accuracy", 10);
  for (const Judgement kind : Blunders) {
    table.column(format("%14s", std::string(judgementName(kind)).c_str()), 14);
  }
  table.column("    slow", CountWidth).column("   hasty", CountWidth);
  table.column("  thrown/game", 13).column("  wins let go", 13).column("  won from lost", 15);
  for (const TeamStats& stats : summary.teamStats) {
    if (stats.judgedGames == 0) {
      continue;
    }
    std::vector<std::string> cells{std::to_string(stats.team), nameOf(summary, stats.team),
                                   number(stats.judgedMoves), percent(stats.accuracy())};
    for (const Judgement kind : Blunders) {
      cells.push_back(format("%.2f", stats.blundersPer100(kind)));
    }
    cells.insert(cells.end(),
                 {number(stats.judged(Judgement::Slow)), number(stats.judged(Judgement::Hasty)),
                  format("%.3f", stats.thrownWinsPerGame()), number(stats.winsLetGo),
                  number(stats.wonFromLost)});
    table.row(std::move(cells));
  }
  text +=
      "\nPlay against perfect play: moves judged, accuracy (share of sound moves), blunders "
      "per 100 moves\nby kind, slow wins and hasty losses, won positions thrown away per game, "
      "games it stood to win\nand did not, games won from lost positions\n";
  text += table.text();
}

// The Elo ranking and the ranking by accuracy, side by side.
void rankingTable(std::string& text, const Summary& summary) {
  Table table;
  table.column("  rank", TeamWidth).column("  team", TeamWidth).leftColumn("name", NameWidth);
  table.column("      elo", 9).column("    team", CountWidth).leftColumn("name", NameWidth);
  table.column("  accuracy", 10);
  const std::size_t rows = std::max(summary.ratings.teams.size(), summary.accuracyRanking.size());
  for (std::size_t rank = 0; rank < rows; ++rank) {
    std::vector<std::string> cells{std::to_string(rank + 1), "", "", "", "", "", ""};
    if (rank < summary.ratings.teams.size()) {
      const Rating& rating = summary.ratings.teams[rank];
      cells[1] = std::to_string(rating.team);
      cells[2] = nameOf(summary, rating.team);
      cells[3] = format("%+.1f", rating.elo);
    }
    if (rank < summary.accuracyRanking.size()) {
      const int team = summary.accuracyRanking[rank];
      cells[4] = std::to_string(team);
      cells[5] = nameOf(summary, team);
      cells[6] = percent(findTeamStats(summary, team)->accuracy());
    }
    table.row(std::move(cells));
  }
  text += "\nRanking by Elo and by accuracy\n";
  text += table.text();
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
  for (const PairingStats& pairing : summary.pairings) {
    summary.pairResults.push_back(pairedResult(pairing.pairScores));
  }
  summary.ratings = rate(statistics);
  summary.forfeits = statistics.anyForfeits();
  for (const int team : summary.teams) {
    summary.names[team] = std::string(teamName(team));
  }
  for (const TeamStats& stats : summary.teamStats) {
    if (stats.judgedMoves > 0) {
      summary.accuracyRanking.push_back(stats.team);
    }
  }
  std::stable_sort(
      summary.accuracyRanking.begin(), summary.accuracyRanking.end(), [&](int a, int b) {
        return findTeamStats(summary, a)->accuracy() > findTeamStats(summary, b)->accuracy();
      });
  return summary;
}

std::string summaryText(const Summary& summary) {
  const char* ending = summary.facts.interrupted      ? " (interrupted)"
                       : summary.facts.stoppedByTests ? " (stopped: the sequential test decided)"
                                                      : "";
  std::string text = format("mill-arena: %llu of %llu matches, %llu games, seed %llu%s\n",
                            wide(summary.matches), wide(summary.facts.plannedMatches),
                            wide(summary.games), wide(summary.facts.seed), ending);
  if (summary.facts.openings.any()) {
    text += openingsText(summary.facts.openings);
  }
  text += '\n';
  crosstable(text, summary);
  pairingTable(text, summary);
  pairTable(text, summary);
  testTable(text, summary);
  teamTable(text, summary);
  ratingTable(text, summary);
  if (!summary.accuracyRanking.empty()) {
    judgedPlayTable(text, summary);
    rankingTable(text, summary);
  }
  return text;
}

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
  }
  Json& teams = json["teams"] = Json::array();
  for (const TeamStats& stats : summary.teamStats) {
    Json fouls = Json::object();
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
    if (summary.forfeits) {
      Json forfeits = Json::object();
      for (std::size_t kind = 0; kind < failureKinds().size(); ++kind) {
        forfeits[std::string(failureName(failureKinds()[kind]))] =
            stats.forfeitLosses[kind];
      }
      teams.back()["forfeitWins"] = stats.forfeitWins;
      teams.back()["forfeitLosses"] = forfeits;
    }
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
  for (const Rating& rating : summary.ratings.teams) {
    rated.push_back({{"team", rating.team},
                     {"name", nameOf(summary, rating.team)},
                     {"elo", rating.elo},
                     {"low", rating.elo - rating.margin},
                     {"high", rating.elo + rating.margin},
                     {"games", rating.games},
                     {"score", rating.score}});
  }
  if (!summary.accuracyRanking.empty()) {
    json["accuracyRanking"] = summary.accuracyRanking;
  }
  return jsonLine(json) + "\n";
}

}  // namespace mill::arena
