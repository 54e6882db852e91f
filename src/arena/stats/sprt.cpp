#include "arena/stats/sprt.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace mill::arena {

namespace {

// An outcome never seen counts as this small a share of one trial, so that both hypotheses
// can give it weight and the ratio stays finite.
constexpr double UnseenCount = 1e-3;
constexpr int MaxIterations = 200;
constexpr double Tolerance = 1e-14;
// Halvings and golden sections of an interval that leave it well below any precision the
// ratio needs.
constexpr int SearchSteps = 60;
// Spreads tried to bracket the closest one.
constexpr int ScanPoints = 32;
// Rounds of linearising before the sure way is taken.
constexpr int QuickIterations = 50;
// How far (as a factor on any probability) the quick way may move from the observed
// distribution and still be trusted to have found the closest one.
constexpr double QuickReach = 2;

// One value per outcome of a trial (a distribution, or the terms of a constraint), on the
// stack: the test is solved again after every match.
class PerOutcome {
 public:
  explicit PerOutcome(std::size_t size) : size_(size) { assert(size <= MaxSprtOutcomes); }
  explicit PerOutcome(std::span<const double> values) : PerOutcome(values.size()) {
    std::copy(values.begin(), values.end(), values_.begin());
  }

  std::size_t size() const { return size_; }
  double& operator[](std::size_t i) { return values_[i]; }
  double operator[](std::size_t i) const { return values_[i]; }
  double* begin() { return values_.data(); }
  double* end() { return values_.data() + size_; }
  const double* begin() const { return values_.data(); }
  const double* end() const { return values_.data() + size_; }

 private:
  std::array<double, MaxSprtOutcomes> values_{};
  std::size_t size_;
};

double normalizedPerT() {
  return 800 / std::log(10.0);
}

// The root lambda of sum p_i h_i / (1 + lambda h_i) = 0, the multiplier that reweights the
// observed distribution `observed` to one under which h has mean 0. The sum falls from
// +infinity to -infinity across the lambdas that keep every weight positive, so Newton's
// steps kept inside a shrinking bracket find it; nullopt when h does not change sign.
std::optional<double> multiplier(const PerOutcome& observed, const PerOutcome& h) {
  const double highest = *std::max_element(h.begin(), h.end());
  const double lowest = *std::min_element(h.begin(), h.end());
  if (!(highest > 0 && lowest < 0)) {
    return std::nullopt;
  }
  double below = -1 / highest;
  double above = -1 / lowest;
  double lambda = 0;
  for (int iteration = 0; iteration < MaxIterations; ++iteration) {
    double sum = 0;
    double slope = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
      const double weight = 1 + lambda * h[i];
      sum += observed[i] * h[i] / weight;
      slope -= observed[i] * h[i] * h[i] / (weight * weight);
    }
    (sum > 0 ? below : above) = lambda;
    double next = lambda - sum / slope;
    if (!(next > below && next < above)) {
      next = (below + above) / 2;
    }
    const bool settled = std::abs(next - lambda) <= Tolerance * (1 + std::abs(lambda));
    lambda = next;
    if (settled) {
      break;
    }
  }
  return lambda;
}

// The distribution closest in likelihood to `observed` (all of it positive) with mean
// `mean`: the observed one reweighted by 1 / (1 + lambda (x - mean)). Every mean strictly
// between the lowest and the highest share can be had, and only such are asked for.
PerOutcome closestWithMean(const PerOutcome& observed, std::span<const double> shares,
                           double mean) {
  PerOutcome h(observed.size());
  for (std::size_t i = 0; i < h.size(); ++i) {
    h[i] = shares[i] - mean;
  }
  const double lambda = multiplier(observed, h).value_or(0);
  PerOutcome result(observed.size());
  for (std::size_t i = 0; i < h.size(); ++i) {
    result[i] = observed[i] / (1 + lambda * h[i]);
  }
  return result;
}

std::pair<double, double> moments(const PerOutcome& distribution, std::span<const double> shares) {
  double mean = 0;
  for (std::size_t i = 0; i < distribution.size(); ++i) {
    mean += distribution[i] * shares[i];
  }
  double variance = 0;
  for (std::size_t i = 0; i < distribution.size(); ++i) {
    variance += distribution[i] * (shares[i] - mean) * (shares[i] - mean);
  }
  return {mean, variance};
}

// The smallest variance a distribution over `shares` with this mean can have: all of it
// on the two shares around the mean.
double leastVariance(std::span<const double> shares, double mean) {
  const auto above = std::lower_bound(shares.begin(), shares.end(), mean);
  if (above == shares.begin() || above == shares.end() || *above == mean) {
    return 0;
  }
  return (mean - *(above - 1)) * (*above - mean);
}

// How far (Kullback-Leibler divergence from `observed`) the closest distribution with this
// mean and variance lies, with that distribution in `closest`. The distribution is the
// observed one reweighted by 1 / (1 + a (x - mean) + b ((x - mean)^2 - variance)), with
// (a, b) maximising the concave sum of observed_i ln(weight_i), whose maximum is the
// divergence; Newton's steps, halved while a weight would not be positive or the sum would
// fall, climb to it from the multipliers in `start`, which are left at the maximum.
double closestWithMoments(const PerOutcome& observed, std::span<const double> shares, double mean,
                          double variance, std::array<double, 2>& start, PerOutcome& closest) {
  const std::size_t n = observed.size();
  PerOutcome g1(n);
  PerOutcome g2(n);
  for (std::size_t i = 0; i < n; ++i) {
    g1[i] = shares[i] - mean;
    g2[i] = g1[i] * g1[i] - variance;
  }
  const auto objective = [&](double a, double b) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double weight = 1 + a * g1[i] + b * g2[i];
      if (!(weight > 0)) {
        return -std::numeric_limits<double>::infinity();
      }
      sum += observed[i] * std::log(weight);
    }
    return sum;
  };
  auto [a, b] = start;
  if (!std::isfinite(objective(a, b))) {
    a = b = 0;
  }
  double value = objective(a, b);
  for (int iteration = 0; iteration < MaxIterations; ++iteration) {
    double ga = 0;
    double gb = 0;
    double haa = 0;
    double hab = 0;
    double hbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double weight = 1 + a * g1[i] + b * g2[i];
      const double pa = g1[i] / weight;
      const double pb = g2[i] / weight;
      ga += observed[i] * pa;
      gb += observed[i] * pb;
      haa += observed[i] * pa * pa;
      hab += observed[i] * pa * pb;
      hbb += observed[i] * pb * pb;
    }
    const double determinant = haa * hbb - hab * hab;
    if (!(determinant > 0)) {
      break;
    }
    // The Hessian is minus the matrix (haa hab; hab hbb), so the step solves it against
    // the gradient.
    const double stepA = (hbb * ga - hab * gb) / determinant;
    const double stepB = (haa * gb - hab * ga) / determinant;
    double scale = 1;
    double next = objective(a + stepA, b + stepB);
    while (!(next >= value) && scale > Tolerance) {
      scale /= 2;
      next = objective(a + scale * stepA, b + scale * stepB);
    }
    if (!(next >= value)) {
      break;
    }
    a += scale * stepA;
    b += scale * stepB;
    const bool settled = next - value <= Tolerance * Tolerance &&
                         std::abs(scale * stepA) + std::abs(scale * stepB) <=
                             Tolerance * (1 + std::abs(a) + std::abs(b));
    value = next;
    if (settled) {
      break;
    }
  }
  start = {a, b};
  closest = PerOutcome(n);
  for (std::size_t i = 0; i < n; ++i) {
    closest[i] = observed[i] / (1 + a * g1[i] + b * g2[i]);
  }
  return value;
}

// The normalised model's closest distribution the quick way: the constraint
// (mean - 1/2) - t spread = 0 is linearised at the current distribution, whose gradient
// gives h_i = (x_i - 1/2) - t / (2 spread) (spread^2 + (x_i - mean)^2), and the observed
// distribution reweighted to give h mean 0 is the next current one, until it stops moving.
// nullopt when that does not settle on a distribution that meets the constraint near the
// observed one (every probability within a factor `QuickReach`), as when the observed
// spread is far too narrow for t: far from it the constraint can be met at several
// distributions, and the one this finds need not be the closest.
std::optional<PerOutcome> closestByLinearising(const PerOutcome& observed,
                                               std::span<const double> shares, double t) {
  const std::size_t n = observed.size();
  PerOutcome current = observed;
  PerOutcome h(n);
  for (int iteration = 0; iteration < QuickIterations; ++iteration) {
    const auto [mean, variance] = moments(current, shares);
    const double spread = std::sqrt(variance);
    for (std::size_t i = 0; i < n; ++i) {
      const double deviation = shares[i] - mean;
      h[i] = (shares[i] - 0.5) - t / (2 * spread) * (variance + deviation * deviation);
    }
    const std::optional<double> lambda = multiplier(observed, h);
    if (!lambda) {
      return std::nullopt;
    }
    double change = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double next = observed[i] / (1 + *lambda * h[i]);
      change = std::max(change, std::abs(next - current[i]));
      current[i] = next;
    }
    if (change < Tolerance) {
      const auto [finalMean, finalVariance] = moments(current, shares);
      bool near = std::abs(finalMean - 0.5 - t * std::sqrt(finalVariance)) < Tolerance * 100;
      for (std::size_t i = 0; i < n; ++i) {
        near =
            near && current[i] < QuickReach * observed[i] && observed[i] < QuickReach * current[i];
      }
      return near ? std::optional(current) : std::nullopt;
    }
  }
  return std::nullopt;
}

// The normalised model's closest distribution the sure way. Every spread s comes with the
// mean 1/2 + t s; the closest distribution with that mean and variance s^2 is found for
// each s, and the s whose one is closest of all by a scan and a golden-section search over
// the spreads a distribution with full support can have: above the least variance the mean
// allows, below the mean's largest, mean (1 - mean).
PerOutcome closestBySearch(const PerOutcome& observed, std::span<const double> shares, double t) {
  const double widest = 1 / (2 * std::sqrt(1 + t * t));
  const auto feasible = [&](double spread) {
    return spread * spread > leastVariance(shares, 0.5 + t * spread);
  };
  // Spreads below the narrowest are too narrow for the distance of their mean from 1/2.
  double narrowest = widest;
  for (int step = 1; step < ScanPoints; ++step) {
    if (feasible(widest * step / ScanPoints)) {
      narrowest = widest * step / ScanPoints;
      double low = widest * (step - 1) / ScanPoints;
      for (int halving = 0; halving < SearchSteps; ++halving) {
        const double middle = (low + narrowest) / 2;
        (feasible(middle) ? narrowest : low) = middle;
      }
      break;
    }
  }
  std::array<double, 2> multipliers{};
  PerOutcome closest(observed.size());
  const auto divergence = [&](double spread) {
    return closestWithMoments(observed, shares, 0.5 + t * spread, spread * spread, multipliers,
                              closest);
  };
  // The scan brackets the closest spread; the search narrows the bracket down.
  const double width = (widest - narrowest) / ScanPoints;
  int best = 1;
  double bestValue = std::numeric_limits<double>::infinity();
  for (int step = 1; step < ScanPoints; ++step) {
    const double value = divergence(narrowest + width * step);
    if (value < bestValue) {
      best = step;
      bestValue = value;
    }
  }
  constexpr double Golden = 0.6180339887498949;
  double lowEnd = narrowest + width * (best - 1);
  double highEnd = narrowest + width * (best + 1);
  double left = lowEnd + (1 - Golden) * (highEnd - lowEnd);
  double right = lowEnd + Golden * (highEnd - lowEnd);
  double leftValue = divergence(left);
  double rightValue = divergence(right);
  for (int step = 0; step < SearchSteps; ++step) {
    if (leftValue <= rightValue) {
      highEnd = right;
      right = left;
      rightValue = leftValue;
      left = lowEnd + (1 - Golden) * (highEnd - lowEnd);
      leftValue = divergence(left);
    } else {
      lowEnd = left;
      left = right;
      leftValue = rightValue;
      right = lowEnd + Golden * (highEnd - lowEnd);
      rightValue = divergence(right);
    }
  }
  divergence((lowEnd + highEnd) / 2);
  return closest;
}

// The distribution closest in likelihood to `observed` (all of it positive) whose Elo in
// the settings' model is `elo`. Under the logistic model that fixes the mean score, a
// constraint linear in the probabilities, met by one reweighting. Under the normalised
// model it fixes t = (mean - 1/2) / spread.
PerOutcome closestWithElo(const PerOutcome& observed, std::span<const double> shares,
                          int gamesPerTrial, double elo, EloModel model) {
  if (model == EloModel::Logistic) {
    return closestWithMean(observed, shares, scoreOfElo(elo));
  }
  // A trial of k games has 1/sqrt(k) of one game's spread.
  const double t = elo / normalizedPerT() * std::sqrt(static_cast<double>(gamesPerTrial));
  if (t == 0) {
    return closestWithMean(observed, shares, 0.5);
  }
  if (auto quick = closestByLinearising(observed, shares, t)) {
    return *quick;
  }
  return closestBySearch(observed, shares, t);
}

}  // namespace

SprtBounds sprtBounds(double alpha, double beta) {
  // The quotient overflows for an alpha below about 1e-308, where the difference of the
  // logarithms is still finite.
  const double upper = (1 - beta) / alpha;
  return {std::log(beta / (1 - alpha)),
          std::isfinite(upper) ? std::log(upper) : std::log(1 - beta) - std::log(alpha)};
}

double generalisedLlr(std::span<const double> counts, std::span<const double> shares,
                      int gamesPerTrial, const SprtSettings& settings) {
  PerOutcome regular(counts);
  double total = 0;
  for (double& count : regular) {
    count = count > 0 ? count : UnseenCount;
    total += count;
  }
  if (total <= UnseenCount * static_cast<double>(regular.size())) {
    return 0;
  }
  PerOutcome observed(regular.size());
  for (std::size_t i = 0; i < regular.size(); ++i) {
    observed[i] = regular[i] / total;
  }
  const PerOutcome under0 =
      closestWithElo(observed, shares, gamesPerTrial, settings.elo0, settings.model);
  const PerOutcome under1 =
      closestWithElo(observed, shares, gamesPerTrial, settings.elo1, settings.model);
  double llr = 0;
  for (std::size_t i = 0; i < regular.size(); ++i) {
    llr += regular[i] * std::log(under1[i] / under0[i]);
  }
  return llr;
}

double pairLlr(const PairCounts& counts, const SprtSettings& settings) {
  std::array<double, PairScores> asDoubles{};
  std::array<double, PairScores> shares{};
  for (std::size_t h = 0; h < counts.size(); ++h) {
    asDoubles[h] = static_cast<double>(counts[h]);
    shares[h] = static_cast<double>(h) / (PairScores - 1);
  }
  return generalisedLlr(asDoubles, shares, GamesPerMatch, settings);
}

Sprt::Sprt(const SprtSettings& settings)
    : settings_(settings), bounds_(sprtBounds(settings.alpha, settings.beta)) {}

Sprt::Sprt(const SprtSettings& settings, const PairCounts& counts)
    : settings_(settings),
      bounds_(sprtBounds(settings.alpha, settings.beta)),
      counts_(counts),
      llr_(pairLlr(counts, settings)) {}

void Sprt::addPair(int halfPoints) {
  ++counts_.at(static_cast<std::size_t>(halfPoints));
  llr_ = pairLlr(counts_, settings_);
}

std::uint64_t Sprt::matches() const {
  std::uint64_t total = 0;
  for (const std::uint64_t count : counts_) {
    total += count;
  }
  return total;
}

SprtVerdict Sprt::verdict() const {
  if (llr_ <= bounds_.lower) {
    return SprtVerdict::AcceptH0;
  }
  if (llr_ >= bounds_.upper) {
    return SprtVerdict::AcceptH1;
  }
  return SprtVerdict::Undecided;
}

std::string_view verdictName(SprtVerdict verdict) {
  switch (verdict) {
    case SprtVerdict::AcceptH0:
      return "H0";
    case SprtVerdict::AcceptH1:
      return "H1";
    case SprtVerdict::Undecided:
      break;
  }
  return "none";
}

}  // namespace mill::arena
