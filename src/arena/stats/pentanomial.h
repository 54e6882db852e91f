// What the matches of one pairing say about the two teams' strengths when each match, a pair
// of games with the sides exchanged, is taken as one trial: the games of a pair share
// whatever favours a side, so treating them as independent games misjudges the error.
//
// The formulas follow M. Van den Bergh's notes "Normalized Elo: comments and practical use"
// and "A practical introduction to the GSPRT", and the statistics modules of the open-source
// engine-testing frameworks built on them.
#pragma once

#include <array>
#include <cstdint>

#include "arena/stats/statistics.h"

namespace mill::arena {

// Matches by the half points the team named first scored in them: 0, 1/2, 1, 1 1/2, 2.
using PairCounts = std::array<std::uint64_t, PairScores>;

// Two-sided 95% point of the normal distribution.
constexpr double Normal95 = 1.959963984540054;

// Elo difference that makes `score` (a share of the points, 0 to 1) the expected score under
// the logistic model; infinite at 0 and 1.
double eloOfScore(double score);
double scoreOfElo(double elo);
// The standard normal distribution function.
double normalCdf(double x);

struct PairedResult {
  std::uint64_t pairs = 0;
  // Share of the points the first team scored, and the variance of one pair's share.
  double score = 0;
  double variance = 0;
  // Elo and the ends of its 95% interval (infinite where the score or an end reaches 0 or
  // 1).
  double elo = 0;
  double eloLow = 0;
  double eloHigh = 0;
  // Elo scaled by the spread of the results, so that one point means the same evidence per
  // game whatever the draw rate; infinite when every pair scored the same, and not level.
  double normalizedElo = 0;
  double normalizedLow = 0;
  double normalizedHigh = 0;
  // Likelihood that the first team is the stronger.
  double superiority = 0;
  // Share of the pairs that ended level, 1 point each.
  double drawRatio = 0;
};

// With no pairs every figure is 0 except the likelihood of superiority, 1/2.
PairedResult pairedResult(const PairCounts& counts);

}  // namespace mill::arena
