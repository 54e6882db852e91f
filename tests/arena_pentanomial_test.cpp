#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "arena/stats/pentanomial.h"
#include "arena/stats/ratings.h"
#include "arena/stats/sprt.h"

namespace mill::arena {
namespace {

TEST(PairedResult, MatchesAHandComputedSample) {
  // Ten matches scoring 1/2, 1 (four times), 1 1/2 (three) and 2 (twice) of 2 points:
  // a share of 0.65, a pair variance of 0.0525, an error of sqrt(0.0525 / 10).
  const PairedResult result = pairedResult({0, 1, 4, 3, 2});
  EXPECT_EQ(result.pairs, 10U);
  EXPECT_NEAR(result.score, 0.65, 1e-12);
  EXPECT_NEAR(result.variance, 0.0525, 1e-12);
  EXPECT_NEAR(result.elo, 107.538, 1e-3);
  EXPECT_NEAR(result.eloLow, 5.550, 1e-3);
  EXPECT_NEAR(result.eloHigh, 232.278, 1e-3);
  EXPECT_NEAR(result.normalizedElo, 160.831, 1e-3);
  EXPECT_NEAR(result.normalizedLow, 8.564, 1e-3);
  EXPECT_NEAR(result.normalizedHigh, 313.099, 1e-3);
  EXPECT_NEAR(result.superiority, 0.980783, 1e-6);
  EXPECT_NEAR(result.drawRatio, 0.4, 1e-12);
}

TEST(PairedResult, DegenerateSamplesGiveInfinitiesNotNumbersThatMislead) {
  struct Case {
    PairCounts counts;
    double elo;
    double normalized;
    double superiority;
  };
  const double inf = INFINITY;
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0, 0, 0.5},
      {{0, 0, 0, 0, 7}, inf, inf, 1},
      {{7, 0, 0, 0, 0}, -inf, -inf, 0},
      // A pair of deterministic teams: every match the same, each winning as first mover.
      {{0, 0, 7, 0, 0}, 0, 0, 0.5},
      {{0, 0, 0, 7, 0}, eloOfScore(0.75), inf, 1},
  };
  for (const Case& c : cases) {
    const PairedResult result = pairedResult(c.counts);
    const std::string label = "counts " + std::to_string(c.counts[0]) + " " +
                              std::to_string(c.counts[2]) + " " + std::to_string(c.counts[4]);
    EXPECT_EQ(result.elo, c.elo) << label;
    // A level score is no Elo at all, not -0, which prints as a negative figure.
    EXPECT_EQ(std::signbit(result.elo), std::signbit(c.elo)) << label;
    EXPECT_EQ(std::signbit(result.eloLow), std::signbit(c.elo)) << label;
    EXPECT_EQ(result.normalizedElo, c.normalized) << label;
    EXPECT_EQ(result.superiority, c.superiority) << label;
    EXPECT_FALSE(std::isnan(result.eloLow) || std::isnan(result.normalizedHigh)) << label;
  }
  // A score of 1 with spread still has a finite lower end.
  const PairedResult strong = pairedResult({0, 0, 0, 1, 9});
  EXPECT_TRUE(std::isfinite(strong.eloLow));
  EXPECT_EQ(strong.eloHigh, inf);
}

SprtSettings settings(double elo0, double elo1, EloModel model) {
  SprtSettings result;
  result.elo0 = elo0;
  result.elo1 = elo1;
  result.model = model;
  return result;
}

TEST(Sprt, BoundsAreWalds) {
  const SprtBounds bounds = sprtBounds(0.05, 0.05);
  EXPECT_NEAR(bounds.lower, -std::log(19.0), 1e-12);
  EXPECT_NEAR(bounds.upper, std::log(19.0), 1e-12);
  const SprtBounds uneven = sprtBounds(0.01, 0.1);
  EXPECT_NEAR(uneven.lower, std::log(0.1 / 0.99), 1e-12);
  EXPECT_NEAR(uneven.upper, std::log(0.9 / 0.01), 1e-12);
  // So small an alpha that 1 / alpha overflows (and held with few digits): the bound is still
  // its logarithm.
  const SprtBounds tiny = sprtBounds(1e-320, 0.05);
  EXPECT_NEAR(tiny.upper, std::log(0.95) + 320 * std::log(10.0), 1e-4);
  EXPECT_NEAR(tiny.lower, std::log(0.05), 1e-12);
}

TEST(Sprt, LogisticRatioMatchesAHandComputedOne) {
  // Each hypothesis's distribution found by bisection on its multiplier, by hand.
  EXPECT_NEAR(pairLlr({0, 1, 4, 3, 2}, settings(0, 20, EloModel::Logistic)), 0.558361, 1e-5);
  EXPECT_NEAR(pairLlr({3, 10, 20, 12, 5}, settings(-10, 10, EloModel::Logistic)), 0.639957, 1e-5);
}

// For a large sample the exact ratio is close to the normal approximation
// (phi1 - phi0) (2 phi - phi0 - phi1) / (2 V), phi the score or t = (score - 1/2) / spread.
TEST(Sprt, LargeSamplesAgreeWithTheNormalApproximation) {
  const PairCounts counts = {1000, 3000, 10000, 3200, 1100};
  const PairedResult result = pairedResult(counts);
  const double pairs = static_cast<double>(result.pairs);
  const double perT = std::sqrt(2.0) * std::log(10.0) / 800;
  const double t = (result.score - 0.5) / std::sqrt(result.variance);
  const double normalized = (6 * perT) * (2 * t - 0) / (2.0 / pairs);
  EXPECT_NEAR(pairLlr(counts, settings(-3, 3, EloModel::Normalized)), normalized,
              0.01 * normalized);
  const double s0 = scoreOfElo(-3);
  const double s1 = scoreOfElo(3);
  const double logistic = (s1 - s0) * (2 * result.score - s0 - s1) / (2 * result.variance / pairs);
  EXPECT_NEAR(pairLlr(counts, settings(-3, 3, EloModel::Logistic)), logistic, 0.01 * logistic);
}

TEST(Sprt, SwappingTheTeamsAndMirroringTheHypothesesNegatesTheRatio) {
  const PairCounts counts = {2, 9, 25, 14, 3};
  const PairCounts swapped = {3, 14, 25, 9, 2};
  for (const EloModel model : {EloModel::Normalized, EloModel::Logistic}) {
    const double llr = pairLlr(counts, settings(-5, 5, model));
    EXPECT_GT(llr, 0);
    EXPECT_NEAR(pairLlr(swapped, settings(-5, 5, model)), -llr, 1e-9);
  }
}

// Samples whose spread is nil or nearly so: the closest distributions under the normalised
// model lie far from the observed one, where the quick linearisation does not reach.
TEST(Sprt, DegenerateSamplesLeanTheRightWay) {
  struct Case {
    PairCounts counts;
    int sign;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0},      {{0, 0, 0, 0, 100}, 1}, {{100, 0, 0, 0, 0}, -1},
      {{0, 0, 10000, 0, 0}, -1}, {{0, 0, 2, 0, 0}, -1},  {{0, 0, 0, 50, 0}, 1},
      {{0, 1, 99, 0, 0}, -1},
  };
  for (const EloModel model : {EloModel::Normalized, EloModel::Logistic}) {
    for (const Case& c : cases) {
      const double llr = pairLlr(c.counts, settings(0, 5, model));
      const std::string label = "model " + std::to_string(static_cast<int>(model)) + " counts " +
                                std::to_string(c.counts[0]) + " " + std::to_string(c.counts[2]) +
                                " " + std::to_string(c.counts[3]) + " " +
                                std::to_string(c.counts[4]);
      ASSERT_TRUE(std::isfinite(llr)) << label;
      EXPECT_EQ((llr > 0) - (llr < 0), c.sign) << label << ": " << llr;
    }
  }
  // At the widest hypotheses allowed, wins still lean to the stronger one and losses away.
  for (const EloModel model : {EloModel::Normalized, EloModel::Logistic}) {
    EXPECT_GT(pairLlr({0, 0, 0, 0, 100}, settings(0, MaxSprtElo, model)), 0);
    EXPECT_LT(pairLlr({100, 0, 0, 0, 0}, settings(0, MaxSprtElo, model)), 0);
    EXPECT_GT(pairLlr({0, 0, 0, 0, 100}, settings(-MaxSprtElo, 0, model)), 0);
    EXPECT_LT(pairLlr({100, 0, 0, 0, 0}, settings(-MaxSprtElo, 0, model)), 0);
  }
  // Identical teams, every match level: in time the test says they are equal.
  EXPECT_LT(pairLlr({0, 0, 10000, 0, 0}, settings(0, 5, EloModel::Normalized)),
            sprtBounds(0.05, 0.05).lower);
}

TEST(Sprt, StopsOnTheMatchThatCrossesABound) {
  Sprt sprt(settings(0, 10, EloModel::Logistic));
  EXPECT_EQ(sprt.verdict(), SprtVerdict::Undecided);
  int matches = 0;
  while (sprt.verdict() == SprtVerdict::Undecided) {
    ASSERT_LT(matches, 1000);
    // Wins, level matches and a loss in turn: well above 10 Elo.
    sprt.addPair(matches % 4 == 3 ? 0 : matches % 2 == 0 ? 4 : 2);
    ++matches;
    if (sprt.verdict() == SprtVerdict::Undecided) {
      EXPECT_LT(sprt.llr(), sprt.bounds().upper);
    }
  }
  EXPECT_EQ(sprt.verdict(), SprtVerdict::AcceptH1);
  EXPECT_GE(sprt.llr(), sprt.bounds().upper);
  EXPECT_EQ(sprt.counts()[4] + sprt.counts()[2] + sprt.counts()[0],
            static_cast<std::uint64_t>(matches));
  EXPECT_NEAR(sprt.llr(), pairLlr(sprt.counts(), sprt.settings()), 1e-12);
}

TEST(SprtSettings, ReadTheOptionsValue) {
  std::string error;
  const auto full = parseSprtSettings("model=logistic,elo1=5.5,alpha=0.01,elo0=-1,beta=0.1", error);
  ASSERT_TRUE(full) << error;
  EXPECT_EQ(full->elo0, -1);
  EXPECT_EQ(full->elo1, 5.5);
  EXPECT_EQ(full->alpha, 0.01);
  EXPECT_EQ(full->beta, 0.1);
  EXPECT_EQ(full->model, EloModel::Logistic);
  EXPECT_EQ(sprtSettingsText(*full), "elo0=-1,elo1=5.5,alpha=0.01,beta=0.1,model=logistic");
  EXPECT_EQ(parseSprtSettings(sprtSettingsText(*full), error), full);

  const auto plain = parseSprtSettings("elo0=0,elo1=+5", error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(sprtSettingsText(*plain), "elo0=0,elo1=5,alpha=0.05,beta=0.05,model=normalized");
  const auto tiny = parseSprtSettings("elo0=0,elo1=5,alpha=1e-320,beta=2.5e-7", error);
  ASSERT_TRUE(tiny) << error;
  EXPECT_EQ(sprtSettingsText(*tiny), "elo0=0,elo1=5,alpha=1e-320,beta=0.00000025,model=normalized");
  EXPECT_EQ(parseSprtSettings(sprtSettingsText(*tiny), error), tiny);

  struct Case {
    const char* text;
    const char* error;
  };
  const Case refused[] = {
      {"elo0=0", "both elo0= and elo1= are needed"},
      {"elo0=5,elo1=5", "elo0 must be below elo1"},
      {"elo0=0,elo1=5,alpha=0", "alpha and beta must lie between 0 and 1"},
      {"elo0=0,elo1=5,alpha=0.5,beta=0.5", "add up to less than 1"},
      {"elo0=0,elo1=5,gamma=1", "\"gamma=1\" is not one of"},
      {"elo0=0,elo1=5,", "\"\" is not one of"},
      {"elo0=0,elo0=1,elo1=5", "elo0 is given twice"},
      {"elo0=0,elo1=5,model=bayes", "model must be normalized or logistic, not \"bayes\""},
      {"elo0=0,elo1=5x", "elo1 must be a number, not \"5x\""},
      {"elo0=0,elo1=5,model=\x1b[2J", "model must be normalized or logistic, not \"\\x1b[2J\""},
      {"elo0=nan,elo1=5", "elo0 must be a number"},
      {"elo0=0x10,elo1=20", "elo0 must be a number"},
      {"elo0= 0,elo1=5", "elo0 must be a number"},
      {"elo0=+-1,elo1=5", "elo0 must be a number"},
      {"elo0=0,elo1=1e6,model=logistic", "must lie between -500 and 500"},
      {"elo0=-501,elo1=0", "must lie between -500 and 500"},
  };
  for (const Case& c : refused) {
    error.clear();
    EXPECT_FALSE(parseSprtSettings(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace mill::arena
