#include "arena/stats/pentanomial.h"

#include <cmath>
#include <limits>

namespace mill::arena {

namespace {

constexpr double EloScale = 400.0;
constexpr double Infinity = std::numeric_limits<double>::infinity();
// The level pair score, 1 point of 2, in half points.
constexpr std::size_t LevelPair = PairScores / 2;

// A pair's share of the points for each pentanomial outcome.
constexpr double pairShare(std::size_t halfPoints) {
  return static_cast<double>(halfPoints) / static_cast<double>(PairScores - 1);
}

// Elo of a score already known to lie in [0, 1], with the ends clamped to the infinities.
double eloOfClampedScore(double score) {
  if (score <= 0) {
    return -Infinity;
  }
  if (score >= 1) {
    return Infinity;
  }
  return eloOfScore(score);
}

}  // namespace

double eloOfScore(double score) {
  // Adding 0 makes the -0 of a level score +0, which does not print as "-0.0".
  return -EloScale * std::log10(1 / score - 1) + 0.0;
}

double scoreOfElo(double elo) {
  return 1 / (1 + std::pow(10.0, -elo / EloScale));
}

double normalCdf(double x) {
  return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

PairedResult pairedResult(const PairCounts& counts) {
  PairedResult result;
  for (const std::uint64_t count : counts) {
    result.pairs += count;
  }
  if (result.pairs == 0) {
    result.superiority = 0.5;
    return result;
  }
  const double pairs = static_cast<double>(result.pairs);
  double score = 0;
  for (std::size_t h = 0; h < counts.size(); ++h) {
    score += static_cast<double>(counts[h]) / pairs * pairShare(h);
  }
  double variance = 0;
  for (std::size_t h = 0; h < counts.size(); ++h) {
    const double deviation = pairShare(h) - score;
    variance += static_cast<double>(counts[h]) / pairs * deviation * deviation;
  }
  result.score = score;
  result.variance = variance;
  result.drawRatio = static_cast<double>(counts[LevelPair]) / pairs;

  // The error of the mean score, mapped through the Elo curve for the interval.
  const double error = std::sqrt(variance / pairs);
  result.elo = eloOfClampedScore(score);
  result.eloLow = eloOfClampedScore(score - Normal95 * error);
  result.eloHigh = eloOfClampedScore(score + Normal95 * error);

  const double advantage = score - 0.5;
  if (error > 0) {
    result.superiority = normalCdf(advantage / error);
  } else {
    result.superiority = advantage > 0 ? 1 : advantage < 0 ? 0 : 0.5;
  }

  // The normalised Elo divides the advantage by the spread of one game, which is sqrt(2)
  // times the spread of a pair's share when the games are independent, so that the figure
  // is the same whether it is measured on games or on pairs.
  const double perNormalized = 800 / std::log(10.0);
  const double gameSpread = std::sqrt(2 * variance);
  if (gameSpread > 0) {
    result.normalizedElo = advantage / gameSpread * perNormalized;
    result.normalizedLow = (advantage - Normal95 * error) / gameSpread * perNormalized;
    result.normalizedHigh = (advantage + Normal95 * error) / gameSpread * perNormalized;
  } else {
    const double sign = advantage > 0 ? Infinity : advantage < 0 ? -Infinity : 0;
    result.normalizedElo = result.normalizedLow = result.normalizedHigh = sign;
  }
  return result;
}

}  // namespace mill::arena
