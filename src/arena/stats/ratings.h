// Elo ratings from game results: the maximum-likelihood ratings under the logistic model,
// draws counting as half points, with 95% intervals that take each match (its two games
// with the sides exchanged) as one trial.
#pragma once

#include <optional>
#include <vector>

#include "arena/stats/statistics.h"

namespace mill::arena {

struct Rating {
  int team = 0;
  // Rating points, the average of the rated teams being 0.
  double elo = 0;
  // Half width of the 95% interval.
  double margin = 0;
  std::uint64_t games = 0;
  // Share of the points available, 0 to 1.
  double score = 0;
};

struct Ratings {
  // Teams that played another team, best first.
  std::vector<Rating> teams;
  // Some team's results alone would give an unbounded rating (it won or lost every game
  // against a group of teams); one drawn game per pairing was added to keep every rating
  // finite.
  bool regularised = false;
};

Ratings rate(const Statistics& statistics);

}  // namespace mill::arena
