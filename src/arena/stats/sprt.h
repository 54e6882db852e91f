// The sequential probability ratio test that answers "is the first team stronger by at least
// elo1, or by no more than elo0?" with as few matches as the evidence allows: after each
// match the log-likelihood ratio of the two hypotheses is compared with Wald's bounds.
//
// The ratio is the generalised one of M. Van den Bergh's "A practical introduction to the
// GSPRT": each hypothesis is represented by the distribution of match outcomes closest (in
// likelihood) to the observed one among those it allows, so that no model of draws or of
// the pairs' correlation is assumed. Elo is measured on the logistic scale or as normalised
// Elo ("Normalized Elo: comments and practical use", same author).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "arena/plan/test_settings.h"
#include "arena/stats/pentanomial.h"

namespace mill::arena {

struct SprtBounds {
  double lower = 0;
  double upper = 0;
};

// Wald's bounds: below `lower` H0 is accepted, above `upper` H1.
SprtBounds sprtBounds(double alpha, double beta);

// The most outcomes a trial can have: a match's scores.
constexpr std::size_t MaxSprtOutcomes = PairScores;

// Log-likelihood ratio of H1 against H0 for trials of `gamesPerTrial` games, counts[i] of
// them scoring shares[i] of the points (shares in [0, 1], ascending; at most
// MaxSprtOutcomes of them).
double generalisedLlr(std::span<const double> counts, std::span<const double> shares,
                      int gamesPerTrial, const SprtSettings& settings);
// The same for whole matches, counted by the half points the first team scored.
double pairLlr(const PairCounts& counts, const SprtSettings& settings);

enum class SprtVerdict : std::uint8_t { Undecided, AcceptH0, AcceptH1 };

// The test run one match at a time.
class Sprt {
 public:
  explicit Sprt(const SprtSettings& settings);
  // The test after the matches `counts`.
  Sprt(const SprtSettings& settings, const PairCounts& counts);

  // One match in which the first team scored `halfPoints` (0 to 4).
  void addPair(int halfPoints);

  const SprtSettings& settings() const { return settings_; }
  const SprtBounds& bounds() const { return bounds_; }
  const PairCounts& counts() const { return counts_; }
  std::uint64_t matches() const;
  double llr() const { return llr_; }
  SprtVerdict verdict() const;

 private:
  SprtSettings settings_;
  SprtBounds bounds_;
  PairCounts counts_{};
  double llr_ = 0;
};

// The test of one pairing of a run, seen from its first team.
struct PairingTest {
  int first = 0;
  int second = 0;
  Sprt sprt;
  // Matches it took to reach its verdict (0 while it has none).
  std::uint64_t decidedAfter = 0;
};

std::string_view verdictName(SprtVerdict verdict);

}  // namespace mill::arena
