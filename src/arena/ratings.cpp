/*
 * Turns the game and point counts between teams into ratings on the Elo scale, each with a 95%
 * margin. The entry point keeps the teams that have met an opponent and lays out their games and
 * points as square matrices, row team against column team. Those matrices, with virtual draws
 * added if the results alone give no finite fit, go to an iterative fit of strengths. Logarithms
 * of the strengths give the ratings, and the curvature of the likelihood at those ratings gives
 * the variances behind the margins.
 */
#include "arena/ratings.h"

#include <algorithm>
#include <cmath>

namespace mill::arena {

namespace {

// A strength ratio of ten is this many rating points.
constexpr double EloScale = 400.0;
// Two-sided 95% point of the normal distribution.
constexpr double Normal95 = 1.959963984540054;
constexpr int MaxIterations = 100000;
// Bound on the largest change in any strength's natural logarithm over one iteration, so it is
// relative and treats weak and strong teams alike.
constexpr double Converged = 1e-12;
// The drawn game added to each pairing when ratings would otherwise be unbounded.
constexpr double VirtualGames = 1.0;
// Half of VirtualGames, so that the two sides' points still add up to the games between them.
constexpr double VirtualPoints = 0.5;

using Matrix = std::vector<std::vector<double>>;

// Whether every team can be reached from every other along "scored a point against": only
// then do finite ratings maximise the likelihood.
bool stronglyConnected(const Matrix& points) {
  const std::size_t n = points.size();
  std::vector<std::vector<bool>> reaches(n, std::vector<bool>(n, false));
  for (std::size_t i = 0; i < n; ++i) {
    reaches[i][i] = true;
    for (std::size_t j = 0; j < n; ++j) {
      // A single draw links both teams in both directions; a pairing one side swept links only one
      // way.
      reaches[i][j] = reaches[i][j] || points[i][j] > 0;
    }
  }
  // Transitive closure: the intermediate team k must be the outermost loop, or longer chains could
  // be missed.
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        reaches[i][j] = reaches[i][j] || (reaches[i][k] && reaches[k][j]);
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (!reaches[i][j]) {
        return false;
      }
    }
  }
  return true;
}

// Strengths of the Bradley-Terry model by its minorisation-maximisation iteration; the
// geometric mean is kept at 1, which makes the average rating 0.
std::vector<double> strengths(const Matrix& games, const Matrix& points) {
  const std::size_t n = games.size();
  std::vector<double> strength(n, 1.0);
  for (int iteration = 0; iteration < MaxIterations; ++iteration) {
    std::vector<double> next(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      // Both sums must end above zero, as a zero score would put log(0) into the mean below.
      // Example: 3 points to 1 over 4 games from strengths 1 and 1 gives weight 2 each, so 1.5 and
      // 0.5; divided by their mean 0.866 they are 1.732 and 0.577, ratings of about +95 and -95.
      double scored = 0;
      double weight = 0;
      for (std::size_t j = 0; j < n; ++j) {
        scored += points[i][j];
        weight += games[i][j] / (strength[i] + strength[j]);
      }
      next[i] = scored / weight;
    }
    double logSum = 0;
    for (const double value : next) {
      logSum += std::log(value);
    }
    const double mean = std::exp(logSum / static_cast<double>(n));
    double change = 0;
    for (std::size_t i = 0; i < n; ++i) {
      next[i] /= mean;
      change = std::max(change, std::abs(std::log(next[i] / strength[i])));
    }
    strength = next;
    if (change < Converged) {
      break;
    }
  }
  return strength;
}

// The inverse of a symmetric positive definite matrix by Gauss-Jordan elimination.
Matrix inverse(Matrix a) {
  const std::size_t n = a.size();
  Matrix result(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    result[i][i] = 1;
  }
  for (std::size_t column = 0; column < n; ++column) {
    // The largest remaining entry of the column becomes the pivot, which limits rounding error;
    // both matrices swap the same rows to stay in step.
    std::size_t pivot = column;
    for (std::size_t row = column + 1; row < n; ++row) {
      if (std::abs(a[row][column]) > std::abs(a[pivot][column])) {
        pivot = row;
      }
    }
    std::swap(a[column], a[pivot]);
    std::swap(result[column], result[pivot]);
    const double scale = a[column][column];
    for (std::size_t k = 0; k < n; ++k) {
      a[column][k] /= scale;
      result[column][k] /= scale;
    }
    for (std::size_t row = 0; row < n; ++row) {
      if (row == column) {
        continue;
      }
      // Copied first, because the loop overwrites this entry when k reaches the column.
      const double factor = a[row][column];
      for (std::size_t k = 0; k < n; ++k) {
        a[row][k] -= factor * a[column][k];
        result[row][k] -= factor * result[column][k];
      }
    }
  }
  return result;
}

// Variances of the ratings, their sum held at 0: the pseudo-inverse of the information
// matrix, whose only null direction is moving every rating alike.
std::vector<double> variances(const Matrix& games, const std::vector<double>& elo) {
  const std::size_t n = games.size();
  const double slope = std::log(10.0) / EloScale;
  Matrix information(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j || games[i][j] == 0) {
        continue;
      }
      const double expected = 1.0 / (1.0 + std::pow(10.0, (elo[j] - elo[i]) / EloScale));
      // Even games tell the most: the product is 0.25 at an expected score of 0.5 and shrinks
      // towards 0 as a pairing grows lopsided.
      const double curvature = games[i][j] * slope * slope * expected * (1 - expected);
      information[i][j] -= curvature;
      information[i][i] += curvature;
    }
  }
  // Each row of the information sums to 0, so it cannot be inverted as it stands. Adding 1/n
  // everywhere gives the all-alike direction eigenvalue 1, which inversion leaves at 1, so the
  // same 1/n comes off the diagonal afterwards.
  const double share = 1.0 / static_cast<double>(n);
  for (auto& row : information) {
    for (double& value : row) {
      value += share;
    }
  }
  const Matrix covariance = inverse(information);
  std::vector<double> result(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Rounding could leave a tiny negative value, whose square root would be NaN.
    result[i] = std::max(0.0, covariance[i][i] - share);
  }
  return result;
}

}  // namespace

// Teams without a game are left out, since their weight in the fit would be zero. The index into
// `rated` is the row and column in every matrix and vector here.
Ratings rate(const Statistics& statistics) {
  std::vector<int> rated;
  for (const int team : statistics.teams()) {
    for (const int opponent : statistics.teams()) {
      if (opponent != team && statistics.gamesBetween(team, opponent) > 0) {
        rated.push_back(team);
        break;
      }
    }
  }
  Ratings ratings;
  const std::size_t n = rated.size();
  if (n == 0) {
    return ratings;
  }
  Matrix games(n, std::vector<double>(n, 0.0));
  Matrix points(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i != j) {
        games[i][j] = static_cast<double>(statistics.gamesBetween(rated[i], rated[j]));
        // Counted in halves: 5 half points are 2.5 points.
        points[i][j] = static_cast<double>(statistics.halfPoints(rated[i], rated[j])) / 2;
      }
    }
  }
  Matrix fitGames = games;
  Matrix fitPoints = points;
  if (!stronglyConnected(points)) {
    ratings.regularised = true;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        if (i != j && games[i][j] > 0) {
          // Both orders of a pairing are visited, so each side gets its half of the one draw. A
          // 2-0 sweep between two teams is fitted as 2.5 to 0.5, about 280 rating points apart.
          fitGames[i][j] += VirtualGames;
          fitPoints[i][j] += VirtualPoints;
        }
      }
    }
  }
  const std::vector<double> strength = strengths(fitGames, fitPoints);
  std::vector<double> elo(n);
  for (std::size_t i = 0; i < n; ++i) {
    elo[i] = EloScale * std::log10(strength[i]);
  }
  const std::vector<double> variance = variances(fitGames, elo);
  for (std::size_t i = 0; i < n; ++i) {
    Rating rating;
    rating.team = rated[i];
    rating.elo = elo[i];
    rating.margin = Normal95 * std::sqrt(variance[i]);
    double scored = 0;
    for (std::size_t j = 0; j < n; ++j) {
      // Games and score come from the real results, without the virtual draws that may have shaped
      // the rating and margin.
      rating.games += static_cast<std::uint64_t>(games[i][j]);
      scored += points[i][j];
    }
    rating.score = rating.games == 0 ? 0 : scored / static_cast<double>(rating.games);
    ratings.teams.push_back(rating);
  }
  // Highest rating first; equal ratings keep the order in which the statistics list the teams.
  std::stable_sort(ratings.teams.begin(), ratings.teams.end(),
                   [](const Rating& a, const Rating& b) { return a.elo > b.elo; });
  return ratings;
}

}  // namespace mill::arena
