/*
 * Writes a finished summary out as a heading line followed by titled tables. summaryText owns the
 * growing string and hands it to the table functions, which fill a Table row by row and append a
 * title and the laid-out text. Little is computed here beyond shares, interval ends and units; the
 * figures come from the summary, and the names through nameOf. A row must give its cells in the
 * order in which the columns were declared, so a column and its cell are added or removed
 * together, under the same condition.
 */
#include "arena/stats/summary_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "arena/stats/repeats.h"
#include "arena/stats/summary_lookup.h"
#include "arena/stats/text_table.h"
#include "records/names.h"

namespace mill::arena {

namespace {

constexpr double Percent = 100.0;
constexpr std::size_t CrosstableWidth = 8;

// Takes its values by copy and passes them to snprintf, which cannot take a std::string, so
// callers hand over c_str(). The pattern is no literal at the snprintf call, so check by hand that
// each value has the type its specifier wants.
std::string format(const char* pattern, auto... values) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, pattern, values...);
  // snprintf returns the full length without the closing zero byte, even when it cut the text: 255
  // characters still fit the 256-byte buffer, 256 take the second pass.
  if (length < static_cast<int>(sizeof buffer)) {
    return buffer;
  }
  // A line with long values in it (the test's settings) is written whole.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  // The string was made one longer than the text because snprintf also writes a zero byte; the
  // resize below drops it again.
  std::snprintf(text.data(), text.size(), pattern, values...);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Works in integers, so no rounding comes in: 7 half points give 7 / 2 = 3 and a remainder, hence
// "3.5".
std::string points(std::uint64_t halfPoints) {
  return format("%llu.%d", static_cast<unsigned long long>(halfPoints / 2),
                halfPoints % 2 == 0 ? 0 : 5);
}

// %llu needs exactly unsigned long long, and std::uint64_t is another type on some platforms.
unsigned long long wide(std::uint64_t value) {
  return static_cast<unsigned long long>(value);
}

// The order of the two teams matters: the half points found are those of `team`, so the opponent's
// view needs an entry of its own. The pointer leads into the summary and lasts as long as its
// meetings do; null means there is no such entry.
const Meeting* findMeeting(const Summary& summary, int team, int opponent) {
  for (const Meeting& meeting : summary.meetings) {
    if (meeting.team == team && meeting.opponent == opponent) {
      return &meeting;
    }
  }
  return nullptr;
}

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
  // The sign is written for gains too, so 12.34 shows as "+12.3".
  return format("%+.1f", elo);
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
      // A team's games against itself can be among the meetings but show as a dot here, since the
      // totals at the end of the row leave them out as well.
      const bool met = opponent != standing.team && meeting != nullptr;
      cells.push_back(met ? points(meeting->halfPoints) : ".");
    }
    // A team that met no other has no games, and 0 stands in for a division by zero. Otherwise 7
    // half points in 5 games give 3.5 / 5, shown as 70.0%.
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

// Nine cells of a row come from the label and named fields and the rest from pairScores, which
// must hold five counts to match the five columns from 0 to 2 points.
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
  for (const PairingStats& pairing : summary.pairings) {
    if (pairing.repeats()) {
      text += "  " + pairingLabel(summary, pairing.first, pairing.second) + ": all " +
              number(pairing.matches) +
              " matches were the same two games, so more of them tell nothing more;\n  " +
              OpeningsAdvice + ".\n";
    } else if (pairing.alwaysLevel()) {
      text += "  " + pairingLabel(summary, pairing.first, pairing.second) + ": all " +
              number(pairing.matches) +
              " matches ended 1-1, which more of them may only repeat;\n  " + OpeningsAdvice +
              ".\n";
    }
  }
}

// Each team's time over its own answers, in a run whose times were measured.
void timeTable(std::string& text, const Summary& summary) {
  constexpr std::size_t TimeWidth = 12;
  constexpr double MicrosPerMilli = 1000.0;
  Table times;
  times.column("  team", TeamWidth).leftColumn("name", NameWidth);
  times.column("   moves", CountWidth)
      .column("   ms/move", TimeWidth)
      .column("   longest ms", TimeWidth + 2)
      .column("  time forfeits", 15);
  for (const TeamStats& stats : summary.teamStats) {
    times.row({std::to_string(stats.team), nameOf(summary, stats.team), number(stats.timedMoves),
               format("%.3f", stats.millisecondsPerMove()),
               format("%.3f", static_cast<double>(stats.longestMicros) / MicrosPerMilli),
               number(stats.timeForfeits())});
  }
  text += "\nTime: each team's own answers, the opening's not, and its games lost on time\n";
  text += times.text();
}

// Writes two tables, results and then fouls by kind, and has timeTable add a third when the run
// measured times. The forfeit flag decides columns, cells and titles alike, and all three must
// agree.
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
    // "forfeits" has eight letters and so gets a column of 9, while the shorter headings keep 8.
    // The heading is padded to the same width as its column.
    teams.column(format("%*s", static_cast<int>(width), std::string(heading).c_str()), width);
  }
  teams.column("  avg moves", 11);
  // The cells follow the headings group by group: wins and their kinds, losses and their kinds,
  // draws and their kinds. A forfeit cell is added at the same place as its heading was.
  for (const TeamStats& stats : summary.teamStats) {
    std::vector<std::string> cells{std::to_string(stats.team), nameOf(summary, stats.team),
                                   number(stats.games),        number(stats.wins()),
                                   number(stats.millWins),     number(stats.foulWins)};
    if (forfeits) {
      cells.push_back(number(stats.forfeitWins));
    }
    cells.insert(cells.end(),
                 {number(stats.losses()), number(stats.millLosses), number(stats.foulLossTotal())});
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

  // The 17 in the pattern below repeats this width; change both together.
  constexpr std::size_t FoulWidth = 17;
  Table fouls;
  fouls.column("  team", TeamWidth).leftColumn("name", NameWidth);
  // Headings come from foulKinds() and cells from foulLosses, so both must list the kinds in the
  // same order.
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
  if (summary.times) {
    timeTable(text, summary);
  }
}

void ratingTable(std::string& text, const Summary& summary) {
  const Ratings& ratings = summary.ratings;
  // Where some team fouled, each team's share of games lost by its own fouls stands beside
  // its rating: a rating that falls with openings, say, often falls by them.
  const bool fouls =
      std::any_of(ratings.teams.begin(), ratings.teams.end(),
                  [&](const Rating& rating) { return foulRate(summary, rating.team) > 0; });
  text +=
      "\nRatings: Elo by maximum likelihood from all games, draws as half points; 95% intervals "
      "from\nthe spread of whole matches";
  text += fouls ? "; fouls: the share of its games a team lost by its own fouls\n" : "\n";
  Table table;
  table.column("  rank", TeamWidth).column("  team", TeamWidth).leftColumn("name", NameWidth);
  table.column("      elo", 9);
  table.column("   95% interval", 18).column("   games", CountWidth).column("   score", CountWidth);
  if (fouls) {
    table.column("   fouls", CountWidth);
  }
  // Ranks follow the order of ratings.teams; nothing is sorted here, and equal ratings still get
  // different numbers.
  int rank = 0;
  for (const Rating& rating : ratings.teams) {
    // The low end is set flush right and the high end flush left, so the dots line up: elo 40 with
    // margin 15.5 gives "  +24.5..+55.5  ".
    std::vector<std::string> cells{
        std::to_string(++rank),
        std::to_string(rating.team),
        nameOf(summary, rating.team),
        format("%+.1f", rating.elo),
        format("%+7.1f..%+-7.1f", rating.elo - rating.margin, rating.elo + rating.margin),
        number(rating.games),
        percent(rating.score)};
    if (fouls) {
      cells.push_back(percent(foulRate(summary, rating.team)));
    }
    table.row(std::move(cells));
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
  // An interval cell normally takes 8 + 2 + 8 = 18 characters, which leaves two blanks in a column
  // of 20.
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
    // eloText covers the ends of the intervals too, since they can be infinite: 12.3 up to
    // infinity reads "   +12.3..+inf    ". The strings behind c_str() are temporaries that last
    // until the format call has returned.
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

// How the first team compares, by at least `elo` (H1) or by at most (H0), in the test's
// units: "stronger by at least 5 Elo", "weaker by at most 3 Elo", "not weaker".
std::string comparedBy(double elo, bool atLeast, const SprtSettings& settings) {
  // Zero has no direction, so it gets words of its own: at least 0 is "not weaker", at most 0 is
  // "not stronger".
  if (elo == 0) {
    return atLeast ? "not weaker" : "not stronger";
  }
  // The shortest form that reads back, as the report writes it too.
  char digits[32];
  // to_chars writes no closing zero byte, so the string ends at the pointer it returns; 32
  // characters are enough for the shortest form of any double. The sign is dropped because the
  // words carry it.
  const std::string amount =
      std::string(digits, std::to_chars(digits, digits + sizeof digits, std::abs(elo)).ptr) +
      (settings.model == EloModel::Logistic ? " Elo" : " normalised Elo");
  // Turning a negative bound into "weaker" also turns the limit round. At least -3 means weaker by
  // at most 3: atLeast is true, stronger is false, they differ, so "at most" is chosen. At most -5
  // has both false and reads "weaker by at least 5".
  const bool stronger = elo > 0;
  return std::string(stronger ? "stronger by " : "weaker by ") +
         (atLeast == stronger ? "at least " : "at most ") + amount;
}

std::string verdictText(const Summary& summary, const PairingTest& test) {
  const SprtSettings& settings = test.sprt.settings();
  // H1 takes elo1 as a lower limit and H0 takes elo0 as an upper one, hence the flag passed to
  // comparedBy. With elo0 = 0 and elo1 = 5 in the logistic model, the verdicts end in "not
  // stronger" and "stronger by at least 5 Elo".
  switch (test.sprt.verdict()) {
    case SprtVerdict::AcceptH1:
      return "H1 accepted: " + nameOf(summary, test.first) + " is " +
             comparedBy(settings.elo1, true, settings);
    case SprtVerdict::AcceptH0:
      return "H0 accepted: " + nameOf(summary, test.first) + " is " +
             comparedBy(settings.elo0, false, settings);
    case SprtVerdict::Undecided:
      break;
  }
  return "none yet";
}

void testTable(std::string& text, const Summary& summary) {
  const std::vector<PairingTest>& tests = summary.facts.tests;
  // summaryText calls this for every run, so the check is made here; front() below needs at least
  // one test.
  if (tests.empty()) {
    return;
  }
  const SprtBounds& bounds = tests.front().sprt.bounds();
  // The passage has about 200 characters before the settings are put in, so long settings outgrow
  // format's buffer and take its second pass. Settings and bounds are read from the first test and
  // shown for all pairings.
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
    // A team with no judged game gets no row, as its accuracy and rates would rest on nothing.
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
  // The two rankings can differ in length, for instance when only some rated teams have judged
  // moves. With 4 rated and 2 judged, rows 3 and 4 leave the accuracy side blank.
  const std::size_t rows = std::max(summary.ratings.teams.size(), summary.accuracyRanking.size());
  for (std::size_t rank = 0; rank < rows; ++rank) {
    // Seven cells for seven columns: the rank, three for Elo and three for accuracy. The last six
    // start blank and are filled only where their ranking reaches this row.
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
      // findTeamStats gives null for a team without figures, so accuracyRanking may name only
      // teams present in teamStats.
      cells[6] = percent(findTeamStats(summary, team)->accuracy());
    }
    table.row(std::move(cells));
  }
  text += "\nRanking by Elo and by accuracy\n";
  text += table.text();
}

}  // namespace

std::string summaryText(const Summary& summary) {
  // Interrupted is asked first, so a run with both flags set is called interrupted.
  const char* ending = summary.facts.interrupted      ? " (interrupted)"
                       : summary.facts.stoppedByTests ? " (stopped: the sequential test decided)"
                                                      : "";
  std::string text = format("mill-arena: %llu of %llu matches, %llu games, seed %llu%s\n",
                            wide(summary.matches), wide(summary.facts.plannedMatches),
                            wide(summary.games), wide(summary.facts.seed), ending);
  if (summary.facts.openings.any()) {
    text += openingsText(summary.facts.openings);
  }
  // The other tables begin their titles with a line break of their own; the crosstable does not,
  // so the blank line before it is added here.
  text += '\n';
  // These calls fix the order of the tables. testTable adds nothing without tests, and teamTable
  // sees to the times itself, so neither needs a condition here.
  crosstable(text, summary);
  pairingTable(text, summary);
  pairTable(text, summary);
  testTable(text, summary);
  teamTable(text, summary);
  ratingTable(text, summary);
  // Both tables rest on judged games, so an empty ranking leaves them out.
  if (!summary.accuracyRanking.empty()) {
    judgedPlayTable(text, summary);
    rankingTable(text, summary);
  }
  return text;
}

}  // namespace mill::arena
