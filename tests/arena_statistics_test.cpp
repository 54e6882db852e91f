#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "arena/stats/ratings.h"
#include "arena/stats/repeats.h"
#include "arena/stats/sprt.h"
#include "arena/stats/statistics.h"
#include "arena/stats/summary.h"
#include "arena/stats/summary_json.h"
#include "arena/stats/summary_text.h"
#include "support/built_in_names.h"

namespace mill::arena {
namespace {

// A game of `moves` moves between `first` (side 1) and `second`, ending as `end`; the
// mover of the last move made the mill or the foul, so that the other side won by a foul.
GameRecord game(std::uint64_t match, int gameNo, int first, int second, int moves, GameEnd end,
                Verdict foul = Verdict::Accepted) {
  GameRecord record;
  record.match = match;
  record.game = gameNo;
  record.first = first;
  record.second = second;
  for (int k = 0; k < moves; ++k) {
    record.addAnswer(static_cast<std::uint8_t>(k % LastPoint + 1), 0);
  }
  record.end = end;
  record.foul = foul;
  const int lastMover = moves % 2 == 1 ? 1 : 2;
  const int side = end == GameEnd::Mill ? lastMover : end == GameEnd::Foul ? 3 - lastMover : 0;
  record.winnerSide = side;
  record.winner = side == 1 ? first : side == 2 ? second : 0;
  return record;
}

// Three matches of teams 1 and 2 and one of team 2 against itself:
//   1: team 1 mills on move 5; team 1 (side 2) places on a stone on move 6: one win each
//   2: move limit; team 1 (side 2) mills on move 20
//   3: team 2 (side 2) slides to a non-adjacent point on move 22; team 1 (side 2) mills on
//      move 10: team 1 wins both
//   4: team 2 mills on move 7 as side 1; move limit
Statistics fixedRun() {
  Statistics statistics({1, 2});
  statistics.addMatch(game(1, 1, 1, 2, 5, GameEnd::Mill),
                      game(1, 2, 2, 1, 6, GameEnd::Foul, Verdict::PlacedOnStone));
  statistics.addMatch(game(2, 1, 1, 2, MoveLimit, GameEnd::Limit),
                      game(2, 2, 2, 1, 20, GameEnd::Mill));
  statistics.addMatch(game(3, 1, 1, 2, 22, GameEnd::Foul, Verdict::NotAdjacent),
                      game(3, 2, 2, 1, 10, GameEnd::Mill));
  statistics.addMatch(game(4, 1, 2, 2, 7, GameEnd::Mill),
                      game(4, 2, 2, 2, MoveLimit, GameEnd::Limit));
  return statistics;
}

TEST(Statistics, MatchAHandCheckedTable) {
  const Statistics statistics = fixedRun();
  EXPECT_EQ(statistics.matches(), 4U);
  EXPECT_EQ(statistics.games(), 8U);
  EXPECT_EQ(statistics.halfPoints(1, 2), 9U);
  EXPECT_EQ(statistics.halfPoints(2, 1), 3U);
  EXPECT_EQ(statistics.gamesBetween(1, 2), 6U);
  EXPECT_EQ(statistics.gamesBetween(2, 2), 2U);

  ASSERT_EQ(statistics.pairings().size(), 2U);
  const PairingStats& mixed = statistics.pairings()[0];
  EXPECT_EQ(mixed.first, 1);
  EXPECT_EQ(mixed.second, 2);
  EXPECT_EQ(mixed.games, 6U);
  EXPECT_EQ(mixed.firstWins, 4U);
  EXPECT_EQ(mixed.draws, 1U);
  EXPECT_EQ(mixed.secondWins, 1U);
  EXPECT_EQ(mixed.matches, 3U);
  EXPECT_EQ(mixed.firstVictories, 1U);
  EXPECT_EQ(mixed.drawnMatches, 2U);
  EXPECT_EQ(mixed.secondVictories, 0U);
  EXPECT_EQ(mixed.pairScores, (std::array<std::uint64_t, PairScores>{0, 0, 1, 1, 1}));
  const PairingStats& self = statistics.pairings()[1];
  EXPECT_EQ(self.first, 2);
  EXPECT_EQ(self.second, 2);
  EXPECT_EQ(self.firstWins, 1U);
  EXPECT_EQ(self.draws, 1U);
  EXPECT_EQ(self.drawnMatches, 1U);
  EXPECT_EQ(self.pairScores, (std::array<std::uint64_t, PairScores>{0, 0, 0, 1, 0}));

  const TeamStats& one = statistics.team(1);
  EXPECT_EQ(one.games, 6U);
  EXPECT_EQ(one.millWins, 3U);
  EXPECT_EQ(one.foulWins, 1U);
  EXPECT_EQ(one.millLosses, 0U);
  EXPECT_EQ(one.foulLosses, (std::array<std::uint64_t, FoulKinds>{0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(one.limitDraws, 1U);
  EXPECT_NEAR(one.averageLength(), 143.0 / 6, 1e-9);
  // Against itself team 2 counts as both sides.
  const TeamStats& two = statistics.team(2);
  EXPECT_EQ(two.games, 10U);
  EXPECT_EQ(two.millWins, 1U);
  EXPECT_EQ(two.foulWins, 1U);
  EXPECT_EQ(two.millLosses, 4U);
  EXPECT_EQ(two.foulLosses, (std::array<std::uint64_t, FoulKinds>{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(two.limitDraws, 3U);
  EXPECT_NEAR(two.averageLength(), 317.0 / 10, 1e-9);
}

TEST(Statistics, StoppedGamesCountAsDrawsAndNameTheStuckSide) {
  Statistics statistics;
  GameRecord stopped = game(1, 1, 3, 4, 9, GameEnd::Stopped);
  stopped.stalled = 4;
  statistics.addMatch(stopped, game(1, 2, 4, 3, 12, GameEnd::Mill));
  EXPECT_EQ(statistics.team(4).stoppedGames, 1U);
  EXPECT_EQ(statistics.team(4).stalls, 1U);
  EXPECT_EQ(statistics.team(3).stalls, 0U);
  EXPECT_EQ(statistics.team(3).draws(), 1U);
  EXPECT_EQ(statistics.halfPoints(3, 4), 3U);
  EXPECT_EQ(statistics.pairings()[0].pairScores[3], 1U);
}

// The host calls a match of a team against itself its total victory whenever neither game
// is drawn, whichever side won each game.
TEST(Statistics, ATeamAgainstItselfWinsItsMatchWhenNeitherGameIsDrawn) {
  struct Case {
    int firstMoves;
    GameEnd firstEnd;
    int secondMoves;
    GameEnd secondEnd;
    std::uint64_t victories;
    std::size_t pairScore;
  };
  const Case cases[] = {
      {5, GameEnd::Mill, 7, GameEnd::Mill, 1, 2},  // side 1 wins both games
      {5, GameEnd::Mill, 6, GameEnd::Mill, 1, 4},  // the side that began wins both
      {9, GameEnd::Foul, 7, GameEnd::Mill, 1, 0},  // the other side wins both, once by a foul
      {5, GameEnd::Mill, MoveLimit, GameEnd::Limit, 0, 3},
  };
  for (const Case& c : cases) {
    Statistics statistics({3});
    statistics.addMatch(game(1, 1, 3, 3, c.firstMoves, c.firstEnd),
                        game(1, 2, 3, 3, c.secondMoves, c.secondEnd));
    const PairingStats& self = statistics.pairings().at(0);
    EXPECT_EQ(self.firstVictories, c.victories) << c.firstMoves << " " << c.secondMoves;
    EXPECT_EQ(self.drawnMatches, 1 - c.victories) << c.firstMoves << " " << c.secondMoves;
    EXPECT_EQ(self.secondVictories, 0U);
    EXPECT_EQ(self.pairScores.at(c.pairScore), 1U) << c.firstMoves << " " << c.secondMoves;
  }
}

TEST(Ratings, OfTwoTeamsFollowTheirScoreWithAnIntervalFromTheMatchesSpread) {
  const Ratings ratings = rate(fixedRun());
  ASSERT_EQ(ratings.teams.size(), 2U);
  EXPECT_FALSE(ratings.regularised);
  // 4.5 points of 6: an expected score of 3/4, 400 log10(3) apart, centred on 0.
  EXPECT_EQ(ratings.teams[0].team, 1);
  EXPECT_NEAR(ratings.teams[0].elo, 95.424, 1e-3);
  EXPECT_NEAR(ratings.teams[1].elo, -95.424, 1e-3);
  // The matches scored 1, 1 1/2 and 2 points against 1 1/2 expected: squares summing to
  // 1/2, against a curvature of 6 games times 3/4 times 1/4. The difference of the ratings
  // has the variance (1/2) / (9/8)^2 in squared slopes of the Elo curve, each rating a
  // quarter of it.
  EXPECT_NEAR(ratings.teams[0].margin, 107.003, 1e-3);
  EXPECT_EQ(ratings.teams[0].games, 6U);
  EXPECT_NEAR(ratings.teams[0].score, 0.75, 1e-12);
}

// Each team wins as the side that moves first: the games alone look like a coin tossed
// over and over, but every match is the same 1 - 1, which leaves nothing to doubt.
TEST(Ratings, MatchesThatAlwaysEndLevelLeaveNoDoubt) {
  Statistics statistics({1, 2});
  for (std::uint64_t match = 1; match <= 20; ++match) {
    statistics.addMatch(game(match, 1, 1, 2, 5, GameEnd::Mill),
                        game(match, 2, 2, 1, 7, GameEnd::Mill));
  }
  const Ratings ratings = rate(statistics);
  ASSERT_EQ(ratings.teams.size(), 2U);
  EXPECT_NEAR(ratings.teams[0].elo, 0, 1e-9);
  EXPECT_NEAR(ratings.teams[0].margin, 0, 1e-9);
}

TEST(Ratings, OfThreeTeamsExpectEachTeamsOwnScore) {
  // Maximum likelihood makes every team's expected points equal its actual points.
  Statistics statistics({1, 2, 3});
  std::uint64_t match = 0;
  const auto play = [&](int first, int second, GameEnd firstGame, GameEnd secondGame) {
    ++match;
    statistics.addMatch(game(match, 1, first, second, 9, firstGame),
                        game(match, 2, second, first, 9, secondGame));
  };
  // Odd move counts: the first side mills; a limit game is a draw.
  for (int k = 0; k < 5; ++k) {
    play(1, 2, GameEnd::Mill, k < 2 ? GameEnd::Mill : GameEnd::Limit);
    play(2, 3, GameEnd::Mill, k < 3 ? GameEnd::Limit : GameEnd::Mill);
    play(3, 1, k < 1 ? GameEnd::Mill : GameEnd::Limit, GameEnd::Mill);
  }
  const Ratings ratings = rate(statistics);
  ASSERT_EQ(ratings.teams.size(), 3U);
  double sum = 0;
  for (const Rating& rating : ratings.teams) {
    double expected = 0;
    for (const Rating& other : ratings.teams) {
      if (other.team != rating.team) {
        const double games = static_cast<double>(statistics.gamesBetween(rating.team, other.team));
        expected += games / (1 + std::pow(10.0, (other.elo - rating.elo) / 400));
      }
    }
    const double actual = static_cast<double>(rating.games) * rating.score;
    EXPECT_NEAR(expected, actual, 1e-6) << "team " << rating.team;
    EXPECT_GT(rating.margin, 0);
    sum += rating.elo;
  }
  EXPECT_NEAR(sum, 0, 1e-6);
}

TEST(Ratings, StayFiniteWhenATeamWinsEveryGame) {
  Statistics statistics({1, 2});
  statistics.addMatch(game(1, 1, 1, 2, 5, GameEnd::Mill), game(1, 2, 2, 1, 6, GameEnd::Mill));
  const Ratings ratings = rate(statistics);
  ASSERT_EQ(ratings.teams.size(), 2U);
  EXPECT_TRUE(ratings.regularised);
  // One drawn game added to the two won: 2.5 of 3.
  EXPECT_NEAR(ratings.teams[0].elo - ratings.teams[1].elo, 400 * std::log10(5.0), 1e-6);
  EXPECT_TRUE(std::isfinite(ratings.teams[0].margin));
  EXPECT_NE(summaryText(summarize(statistics, {})).find("one drawn game per pairing was added"),
            std::string::npos);
}

TEST(Summary, ShowsTheTablesInTextAndJson) {
  RunFacts facts;
  facts.seed = 42;
  facts.plannedMatches = 4;
  const std::string text = summaryText(summarize(fixedRun(), facts));
  EXPECT_NE(text.find("4 of 4 matches, 8 games, seed 42\n"), std::string::npos) << text;
  // Team 1's crosstable row: 4.5 points against team 2 out of 6 games.
  EXPECT_NE(text.find("     1  team1        .     4.5       4.5       6   75.0%"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  1 team1 - 2 team2       6     4     1     1         3          1     2"
                      "       0            0    0    1    1    1"),
            std::string::npos)
      << text;
  // The pairs 1, 1 1/2 and 2 of 2 points: a share of 3/4, 400 log10(3) Elo.
  EXPECT_NE(text.find("  1 team1 - 2 team2      0      0      1      1      1  0.750   +190.8"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  los        likelihood of superiority"), std::string::npos) << text;
  const std::string json = summaryJson(summarize(fixedRun(), facts));
  EXPECT_NE(json.find("\"pairScores\": [0, 0, 1, 1, 1]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"placed-on-stone\": 1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"pairScores\": [0, 0, 1, 1, 1], \"pairs\": {\"score\": 0.75,"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"team\": 2, \"name\": \"team2\", \"games\": 10,"), std::string::npos)
      << json;
  // Team 2 against itself: every match 1 1/2 points, no spread, an unbounded normalised Elo
  // that JSON has no number for.
  EXPECT_NE(json.find("\"normalizedElo\": null"), std::string::npos) << json;
}

// A run of 600,001 matches of two teams: counts of seven digits and more, halves kept.
TEST(Summary, PrintsLargeCountsExactlyAndKeepsTheCrosstableColumnsApart) {
  Summary summary;
  summary.facts.plannedMatches = 600'001;
  summary.matches = 600'001;
  summary.games = 1'200'002;
  summary.teams = {1, 4};
  summary.meetings = {{1, 4, 2'400'001, 1'200'002}, {4, 1, 3, 1'200'002}};
  summary.standings = {{1, 2'400'001, 1'200'002}, {4, 3, 1'200'002}};
  summary.teamStats.resize(2);
  summary.teamStats[0].team = 1;
  summary.teamStats[1].team = 4;
  const std::string json = summaryJson(summary);
  EXPECT_NE(json.find("\"points\": 1200000.5, \"games\": 1200002}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"points\": 1.5,"), std::string::npos) << json;
  const std::string text = summaryText(summary);
  std::stringstream rows(text.substr(text.find("  team")));
  std::vector<std::vector<std::string>> words;
  for (std::string line; std::getline(rows, line) && !line.empty();) {
    std::stringstream in(line);
    words.emplace_back();
    for (std::string word; in >> word;) {
      words.back().push_back(word);
    }
  }
  const std::vector<std::vector<std::string>> expected{
      {"team", "name", "1", "4", "points", "games", "score"},
      {"1", ".", "1200000.5", "1200000.5", "1200002", "100.0%"},
      {"4", "1.5", ".", "1.5", "1200002", "0.0%"},
  };
  EXPECT_EQ(words, expected) << text;
}

// A match of team 4 against team 5 whose first game is `moves` long.
std::pair<GameRecord, GameRecord> matchOf(std::uint64_t match, int moves) {
  return {game(match, 1, 4, 5, moves, GameEnd::Mill), game(match, 2, 5, 4, 7, GameEnd::Mill)};
}

// Matches of a pairing that were all the same games say so, counted in one piece or by
// workers added up, and so do matches that all ended 1-1; a match that differs, or too few
// matches, say nothing.
TEST(Statistics, APairingRepeatsOnlyWhenEveryMatchWasTheSameGames) {
  // A first game of 5 or 9 moves is won by team 4, which loses the second: 1-1. One of 6
  // moves is lost by team 4: 0-2.
  constexpr std::uint64_t N = RepeatedMatches;
  const auto lengths = [](std::uint64_t count, int moves) {
    return std::vector<int>(static_cast<std::size_t>(count), moves);
  };
  const auto then = [](std::vector<int> some, const std::vector<int>& more) {
    some.insert(some.end(), more.begin(), more.end());
    return some;
  };
  std::vector<int> alternating;
  for (std::uint64_t match = 0; match < N; ++match) {
    alternating.push_back(match % 2 == 0 ? 5 : 9);
  }
  enum class Note { None, Repeats, Level };
  struct Case {
    const char* name;
    // Each match's first game's moves, in order; a second worker counts the matches from
    // `split` on (0: one worker counts them all).
    std::vector<int> firstGames;
    std::uint64_t split;
    Note note;
  };
  const Case cases[] = {
      {"enough alike", lengths(N, 5), 0, Note::Repeats},
      {"one too few", lengths(N - 1, 5), 0, Note::None},
      {"the last differs", then(lengths(N - 1, 5), {6}), 0, Note::None},
      {"the first differs", then({6}, lengths(N - 1, 5)), 0, Note::None},
      {"alike on two workers", lengths(N, 5), 8, Note::Repeats},
      {"each worker alike, not the same", then(lengths(7, 5), lengths(N - 7, 9)), 8, Note::Level},
      {"different games, all 1-1", alternating, 0, Note::Level},
      {"too few 1-1", then({9}, lengths(N - 2, 5)), 0, Note::None},
  };
  for (const Case& c : cases) {
    Statistics counted({4, 5});
    Statistics other({4, 5});
    RepeatWatch watch;
    for (std::size_t k = 0; k < c.firstGames.size(); ++k) {
      const std::uint64_t match = k + 1;
      const auto [first, second] = matchOf(match, c.firstGames[k]);
      (c.split != 0 && match >= c.split ? other : counted).addMatch(first, second);
      watch.add(first, second, matchPrint(first, second));
    }
    counted.merge(other);
    ASSERT_EQ(counted.pairings().size(), 1u) << c.name;
    EXPECT_EQ(counted.pairings()[0].repeats(), c.note == Note::Repeats) << c.name;
    EXPECT_EQ(counted.pairings()[0].alwaysLevel(), c.note == Note::Level) << c.name;
    const Summary summary = summarize(counted, RunFacts{});
    const std::string matches = "  4 team4 - 5 team5: all " + std::to_string(c.firstGames.size());
    const std::string advice =
        "  openings make them differ (--random-openings K or --openings "
        "FILE).\n";
    const std::string text = summaryText(summary);
    EXPECT_EQ(text.find(matches +
                        " matches were the same two games, so more of them tell "
                        "nothing more;\n" +
                        advice) != std::string::npos,
              c.note == Note::Repeats)
        << c.name << "\n"
        << text;
    EXPECT_EQ(text.find(matches + " matches ended 1-1, which more of them may only repeat;\n" +
                        advice) != std::string::npos,
              c.note == Note::Level)
        << c.name << "\n"
        << text;
    const std::string json = summaryJson(summary);
    EXPECT_EQ(json.find("\"sameGames\": true") != std::string::npos, c.note == Note::Repeats)
        << c.name;
    EXPECT_EQ(json.find("\"alwaysLevel\": true") != std::string::npos, c.note == Note::Level)
        << c.name;
    const char* const notes[] = {
        "",
        "team4 - team5 repeat the same games: openings make them differ (--random-openings K "
        "or --openings FILE)",
        "team4 - team5 end every match 1-1: openings make them differ (--random-openings K or "
        "--openings FILE)"};
    EXPECT_EQ(watch.note(), notes[static_cast<int>(c.note)]) << c.name;
  }
}

// The ratings show each team's share of games lost by its own fouls, where some team fouled.
TEST(Summary, RatingsShowTheFoulRateWhereTeamsFouled) {
  const Summary fouled = summarize(fixedRun(), RunFacts{});
  const std::string text = summaryText(fouled);
  EXPECT_NE(text.find("fouls: the share of its games a team lost by its own fouls\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  rank  team  name        elo   95% interval   games   score   fouls\n"),
            std::string::npos)
      << text;
  // Team 1 fouled once in 6 games, team 2 once in 10 (two of them against itself).
  const std::string ratings = text.substr(text.find("  rank  team"));
  EXPECT_NE(ratings.find("   16.7%\n"), std::string::npos) << ratings;
  EXPECT_NE(ratings.find("   10.0%\n"), std::string::npos) << ratings;
  const std::string json = summaryJson(fouled);
  EXPECT_NE(json.find("\"foulRate\": 0.1}"), std::string::npos) << json;

  Statistics clean({1, 2});
  clean.addMatch(game(1, 1, 1, 2, 5, GameEnd::Mill), game(1, 2, 2, 1, 7, GameEnd::Mill));
  const std::string cleanText = summaryText(summarize(clean, RunFacts{}));
  EXPECT_EQ(cleanText.find("fouls:"), std::string::npos) << cleanText;
  EXPECT_NE(cleanText.find("  rank  team  name        elo   95% interval   games   score\n"),
            std::string::npos)
      << cleanText;
}

// A verdict says what was accepted with its bound's number, in the test's units and the way
// round that reads, whatever the bound's sign.
TEST(Summary, AVerdictNamesItsBound) {
  struct Case {
    double elo0;
    double elo1;
    EloModel model;
    bool firstWins;
    const char* verdict;
  };
  const Case cases[] = {
      {-3, 2, EloModel::Normalized, false,
       "H0 accepted: team1 is weaker by at least 3 normalised Elo"},
      {0, 20, EloModel::Logistic, true, "H1 accepted: team1 is stronger by at least 20 Elo"},
      {2.5, 10, EloModel::Logistic, false, "H0 accepted: team1 is stronger by at most 2.5 Elo"},
      {-20, -2.5, EloModel::Logistic, true, "H1 accepted: team1 is weaker by at most 2.5 Elo"},
      {0, 5, EloModel::Logistic, false, "H0 accepted: team1 is not stronger"},
      {-10, 0, EloModel::Logistic, true, "H1 accepted: team1 is not weaker"},
  };
  for (const Case& c : cases) {
    SprtSettings settings;
    settings.elo0 = c.elo0;
    settings.elo1 = c.elo1;
    settings.model = c.model;
    // Mostly matches won both games, or lost both, a few drawn.
    const PairCounts counts =
        c.firstWins ? PairCounts{0, 0, 20, 0, 400} : PairCounts{400, 0, 20, 0, 0};
    RunFacts facts;
    facts.tests.push_back({1, 2, Sprt(settings, counts), 420});
    ASSERT_NE(facts.tests[0].sprt.verdict(), SprtVerdict::Undecided) << c.verdict;
    const std::string text = summaryText(summarize(fixedRun(), facts));
    EXPECT_NE(text.find(std::string("  ") + c.verdict + "\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace mill::arena
