// How often the sequential test on match outcomes reaches the wrong verdict, and after how
// many matches it reaches one, over many seeded runs between two simulated teams whose
// difference in strength is known: exactly elo0 (accepting H1 is wrong; the rate should
// stay within alpha) or exactly elo1 (accepting H0 is wrong; within beta). The same games
// are also judged by the test on single games, as if the two games of a match were
// independent, to show what taking the match as one trial changes.
//
// A simulated game is won, drawn or lost with probabilities that depend on which team moves
// first: the first mover's advantage is what makes the two games of a match hang together.
//
// Then the same with real games of two of the arena's teams: their true difference is taken
// from a long run, and the hypotheses are put at it (accepting H1 is wrong) or below it
// (accepting H0 is wrong), each test run on games of a seed of its own.
// Not a test: run it from a Release build,  sprt_simulation [runs] [threads] [real runs].
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/run/runner.h"
#include "arena/stats/pentanomial.h"
#include "arena/stats/sprt.h"
#include "arena/stats/statistics.h"

namespace {

using mill::arena::EloModel;
using mill::arena::SprtSettings;

// Share of drawn games, and how much of a game's score moving first is worth.
constexpr double DrawRate = 0.3;
constexpr double FirstMoverEdge = 0.2;
// A run that has not decided after this many matches counts as undecided.
constexpr int MaxPairs = 200'000;

// A team whose expected score is `score`: as first mover it expects `score + edge`, as
// second `score - edge`, each game drawn with DrawRate.
struct Team {
  double score;
};

// The variance of one match's share of the points (0 to 1) for a team of this score.
double pairVariance(double score) {
  double variance = 0;
  for (const double expected : {score + FirstMoverEdge, score - FirstMoverEdge}) {
    // A game scores 1 with probability expected - draws / 2 and 1/2 with the draws.
    variance += expected - DrawRate / 4 - expected * expected;
  }
  return variance / 4;
}

// The team whose Elo, in the model's sense, over its matches is `elo`.
Team teamOfElo(double elo, EloModel model) {
  if (model == EloModel::Logistic) {
    return {mill::arena::scoreOfElo(elo)};
  }
  // (score - 1/2) / spread of a game = nElo ln 10 / 800, a game's spread being sqrt(2)
  // times a match's share's spread; the left side grows with the score.
  const double t = elo * std::log(10.0) / 800;
  double low = 0.5 - 0.25;
  double high = 0.5 + 0.25;
  for (int step = 0; step < 200; ++step) {
    const double middle = (low + high) / 2;
    const double measured = (middle - 0.5) / std::sqrt(2 * pairVariance(middle));
    (measured < t ? low : high) = middle;
  }
  return {(low + high) / 2};
}

// Half points of one game (0, 1, 2) for the team with this expected score.
int playGame(double expected, std::mt19937_64& random) {
  const double u = std::uniform_real_distribution<double>(0, 1)(random);
  const double win = expected - DrawRate / 2;
  return u < win ? 2 : u < win + DrawRate ? 1 : 0;
}

struct Outcome {
  // 0 undecided, 1 H0 accepted, 2 H1 accepted; the matches it took.
  int pairVerdict = 0;
  int pairMatches = 0;
  int gameVerdict = 0;
  int gameMatches = 0;
};

Outcome simulate(const Team& team, const SprtSettings& settings, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  mill::arena::Sprt pairTest(settings);
  const mill::arena::SprtBounds bounds = pairTest.bounds();
  constexpr double GameShares[] = {0, 0.5, 1};
  double gameCounts[3] = {};
  Outcome outcome;
  for (int match = 1; match <= MaxPairs && (outcome.pairVerdict == 0 || outcome.gameVerdict == 0);
       ++match) {
    const int first = playGame(team.score + FirstMoverEdge, random);
    const int second = playGame(team.score - FirstMoverEdge, random);
    if (outcome.pairVerdict == 0) {
      pairTest.addPair(first + second);
      if (pairTest.verdict() != mill::arena::SprtVerdict::Undecided) {
        outcome.pairVerdict = pairTest.verdict() == mill::arena::SprtVerdict::AcceptH0 ? 1 : 2;
        outcome.pairMatches = match;
      }
    }
    if (outcome.gameVerdict == 0) {
      ++gameCounts[first];
      ++gameCounts[second];
      const double llr = mill::arena::generalisedLlr(gameCounts, GameShares, 1, settings);
      if (llr <= bounds.lower || llr >= bounds.upper) {
        outcome.gameVerdict = llr <= bounds.lower ? 1 : 2;
        outcome.gameMatches = match;
      }
    }
  }
  return outcome;
}

struct Tally {
  int accepted[3] = {};
  double matches = 0;
};

void report(const char* label, const Tally& tally, int runs, int wrong, double nominal) {
  const double rate = static_cast<double>(tally.accepted[wrong]) / runs;
  const double margin = mill::arena::Normal95 * std::sqrt(nominal * (1 - nominal) / runs);
  const int decided = tally.accepted[1] + tally.accepted[2];
  std::printf(
      "    %-7s H0 %5d  H1 %5d  undecided %3d   wrong %.4f (nominal %.2f +- %.4f)  "
      "matches to a verdict %8.0f\n",
      label, tally.accepted[1], tally.accepted[2], tally.accepted[0], rate, nominal, margin,
      decided == 0 ? 0.0 : tally.matches / decided);
}

// The two real teams and the long run that measures them.
constexpr int RealFirst = 1;
constexpr int RealSecond = 5;
constexpr std::uint64_t MeasuringMatches = 1'000'000;
constexpr std::uint64_t MeasuringSeed = 1;
// How far below the true difference the hypotheses' other end lies.
constexpr double RealGapLogistic = 20;
constexpr double RealGapNormalized = 20;

mill::arena::RunPlan realPlan(std::uint64_t matches, std::uint64_t seed) {
  mill::arena::RunPlan plan;
  plan.teams = {RealFirst, RealSecond};
  plan.matchesPerPairing = matches;
  plan.seed = seed;
  return plan;
}

// One test on the real teams' games of `seed`: 1 H0, 2 H1, 0 undecided; and its matches.
// On one thread: more would only play further ahead of the verdict.
std::pair<int, std::uint64_t> realTest(const SprtSettings& settings, std::uint64_t seed) {
  mill::arena::RunSettings run;
  run.plan = realPlan(MaxPairs, seed);
  run.threads = 1;
  mill::arena::Sprt test(settings);
  mill::arena::MatchByMatch sink([&](const mill::arena::MatchGames& games) {
    test.addPair(mill::arena::firstSideHalfPoints(games[0], games[1]));
    return test.verdict() == mill::arena::SprtVerdict::Undecided;
  });
  mill::arena::playMatches(run, sink);
  const int verdict = test.verdict() == mill::arena::SprtVerdict::AcceptH0   ? 1
                      : test.verdict() == mill::arena::SprtVerdict::AcceptH1 ? 2
                                                                             : 0;
  return {verdict, test.matches()};
}

void realTeams(int runs, int threads) {
  mill::arena::RunSettings measuring;
  measuring.plan = realPlan(MeasuringMatches, MeasuringSeed);
  measuring.threads = threads;
  mill::arena::PairCounts counts{};
  mill::arena::MatchByMatch sink([&](const mill::arena::MatchGames& games) {
    ++counts[static_cast<std::size_t>(mill::arena::firstSideHalfPoints(games[0], games[1]))];
    return true;
  });
  mill::arena::playMatches(measuring, sink);
  const mill::arena::PairedResult truth = mill::arena::pairedResult(counts);
  std::printf(
      "\nreal teams %d and %d over %llu matches: pairs %llu %llu %llu %llu %llu, Elo %.2f "
      "(%.2f..%.2f), normalised Elo %.2f (%.2f..%.2f)\n",
      RealFirst, RealSecond, static_cast<unsigned long long>(MeasuringMatches),
      static_cast<unsigned long long>(counts[0]), static_cast<unsigned long long>(counts[1]),
      static_cast<unsigned long long>(counts[2]), static_cast<unsigned long long>(counts[3]),
      static_cast<unsigned long long>(counts[4]), truth.elo, truth.eloLow, truth.eloHigh,
      truth.normalizedElo, truth.normalizedLow, truth.normalizedHigh);
  struct Case {
    EloModel model;
    double measured;
    double gap;
  };
  // The measured differences to a hundredth, well within their own error.
  const auto hundredths = [](double value) { return std::round(value * 100) / 100; };
  for (const Case& c :
       {Case{EloModel::Logistic, hundredths(truth.elo), RealGapLogistic},
        Case{EloModel::Normalized, hundredths(truth.normalizedElo), RealGapNormalized}}) {
    for (const int truthAt : {0, 1}) {
      SprtSettings settings;
      settings.model = c.model;
      // The true difference is elo0 (H1 is wrong) or elo1 (H0 is wrong).
      settings.elo0 = truthAt == 0 ? c.measured : c.measured - c.gap;
      settings.elo1 = truthAt == 0 ? c.measured + c.gap : c.measured;
      Tally tally;
      for (int run = 0; run < runs; ++run) {
        const auto [verdict, matches] =
            realTest(settings, 0x7ea10000ULL + static_cast<std::uint64_t>(run) * 2 +
                                   static_cast<std::uint64_t>(truthAt));
        ++tally.accepted[verdict];
        tally.matches += static_cast<double>(verdict == 0 ? 0 : matches);
      }
      std::printf("  %s, the true difference at elo%d\n",
                  mill::arena::sprtSettingsText(settings).c_str(), truthAt);
      report("matches", tally, runs, truthAt == 0 ? 2 : 1,
             truthAt == 0 ? settings.alpha : settings.beta);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  // Real games cost far more than simulated ones.
  const int realRuns = argc > 3 ? std::atoi(argv[3]) : runs;
  if (runs <= 0 || threads <= 0 || realRuns <= 0) {
    std::fprintf(stderr, "usage: sprt_simulation [runs] [threads] [real runs]\n");
    return 2;
  }
  std::printf("%d runs per case; games drawn %.0f%%, the first mover's edge %.2f of a game\n", runs,
              DrawRate * 100, FirstMoverEdge);
  struct Case {
    EloModel model;
    double elo0;
    double elo1;
  };
  const Case cases[] = {{EloModel::Normalized, 0, 10}, {EloModel::Logistic, 0, 10}};
  for (const Case& c : cases) {
    SprtSettings settings;
    settings.elo0 = c.elo0;
    settings.elo1 = c.elo1;
    settings.model = c.model;
    std::printf("\n%s\n", mill::arena::sprtSettingsText(settings).c_str());
    for (const int truth : {0, 1}) {
      const Team team = teamOfElo(truth == 0 ? c.elo0 : c.elo1, c.model);
      std::vector<Outcome> outcomes(static_cast<std::size_t>(runs));
      std::vector<std::thread> workers;
      for (int worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&, worker] {
          for (int run = worker; run < runs; run += threads) {
            const std::uint64_t seed = 0x5eed0000ULL + static_cast<std::uint64_t>(run) * 4 +
                                       static_cast<std::uint64_t>(truth);
            outcomes[static_cast<std::size_t>(run)] = simulate(team, settings, seed);
          }
        });
      }
      for (std::thread& worker : workers) {
        worker.join();
      }
      Tally pairs;
      Tally games;
      for (const Outcome& outcome : outcomes) {
        ++pairs.accepted[outcome.pairVerdict];
        pairs.matches += outcome.pairMatches;
        ++games.accepted[outcome.gameVerdict];
        games.matches += outcome.gameMatches;
      }
      std::printf("  true Elo %g (expected score %.4f, match share spread %.4f)\n",
                  truth == 0 ? c.elo0 : c.elo1, team.score, std::sqrt(pairVariance(team.score)));
      // Under H0 accepting H1 is the wrong verdict, under H1 accepting H0.
      const int wrong = truth == 0 ? 2 : 1;
      const double nominal = truth == 0 ? settings.alpha : settings.beta;
      report("matches", pairs, runs, wrong, nominal);
      report("games", games, runs, wrong, nominal);
    }
  }
  realTeams(realRuns, threads);
  return 0;
}
