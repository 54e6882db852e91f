#include "arena/stats/ratings.h"

#include <algorithm>
#include <cmath>

#include "arena/stats/pentanomial.h"

namespace mill::arena {

namespace {

constexpr double EloScale = 400.0;
constexpr int MaxIterations = 100000;
constexpr double Converged = 1e-12;
// The drawn game added to each pairing when ratings would otherwise be unbounded.
constexpr double VirtualGames = 1.0;
constexpr double VirtualPoints = 0.5;

using Matrix = std::vector<std::vector<double>>;

// Expected score of a game between teams rated `elo` and `opponent`.
double expectedScore(double elo, double opponent) {
  return 1.0 / (1.0 + std::pow(10.0, (opponent - elo) / EloScale));
}

// Whether every team can be reached from every other along "scored a point against": only
// then do finite ratings maximise the likelihood.
bool stronglyConnected(const Matrix& points) {
  const std::size_t n = points.size();
  std::vector<std::vector<bool>> reaches(n, std::vector<bool>(n, false));
  for (std::size_t i = 0; i < n; ++i) {
    reaches[i][i] = true;
    for (std::size_t j = 0; j < n; ++j) {
      reaches[i][j] = reaches[i][j] || points[i][j] > 0;
    }
  }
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
      const double factor = a[row][column];
      for (std::size_t k = 0; k < n; ++k) {
        a[row][k] -= factor * a[column][k];
        result[row][k] -= factor * result[column][k];
      }
    }
  }
  return result;
}

// The information matrix of the ratings (the curvature of the log-likelihood), with the
// share 1/n added to every entry so that it can be inverted: the only null direction is
// moving every rating alike, and with the share added the inverse is the pseudo-inverse
// plus that same share.
Matrix information(const Matrix& games, const std::vector<double>& elo) {
  const std::size_t n = games.size();
  const double slope = std::log(10.0) / EloScale;
  Matrix result(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j || games[i][j] == 0) {
        continue;
      }
      const double curvature = games[i][j] * slope * slope * expectedScore(elo[i], elo[j]) *
                               (1 - expectedScore(elo[i], elo[j]));
      result[i][j] -= curvature;
      result[i][i] += curvature;
    }
  }
  const double share = 1.0 / static_cast<double>(n);
  for (auto& row : result) {
    for (double& value : row) {
      value += share;
    }
  }
  return result;
}

// How much the log-likelihood's slope varies from match to match: the sum over matches of
// the outer product of each match's contribution to it. A match's two games are one trial,
// so that whatever they share (an opening, a team that plays the same game every time)
// counts once.
Matrix matchVariation(const Statistics& statistics, const std::vector<int>& rated,
                      const std::vector<double>& elo) {
  const std::size_t n = rated.size();
  const double slope = std::log(10.0) / EloScale;
  const auto indexOf = [&](int team) {
    return static_cast<std::size_t>(std::find(rated.begin(), rated.end(), team) - rated.begin());
  };
  Matrix result(n, std::vector<double>(n, 0.0));
  for (const PairingStats& pairing : statistics.pairings()) {
    const std::size_t i = indexOf(pairing.first);
    const std::size_t j = indexOf(pairing.second);
    if (i == j || i == n || j == n) {
      continue;
    }
    const double expectedPoints = GamesPerMatch * expectedScore(elo[i], elo[j]);
    double squares = 0;
    for (std::size_t halves = 0; halves < pairing.pairScores.size(); ++halves) {
      const double deviation = static_cast<double>(halves) / 2 - expectedPoints;
      squares += static_cast<double>(pairing.pairScores[halves]) * deviation * deviation;
    }
    const double variation = slope * slope * squares;
    result[i][i] += variation;
    result[j][j] += variation;
    result[i][j] -= variation;
    result[j][i] -= variation;
  }
  return result;
}

// Variances of the ratings, their sum held at 0, by the sandwich of the inverse information
// around the matches' variation: the curvature alone would take the games as independent,
// each with the spread the logistic model gives a game without draws. The variation has
// no part along the null direction, so the share in the inverse drops out.
std::vector<double> variances(const Statistics& statistics, const std::vector<int>& rated,
                              const Matrix& games, const std::vector<double>& elo) {
  const std::size_t n = games.size();
  const Matrix inverted = inverse(information(games, elo));
  const Matrix variation = matchVariation(statistics, rated, elo);
  std::vector<double> result(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t l = 0; l < n; ++l) {
        result[i] += inverted[i][k] * variation[k][l] * inverted[l][i];
      }
    }
    result[i] = std::max(0.0, result[i]);
  }
  return result;
}

}  // namespace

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
  const std::vector<double> variance = variances(statistics, rated, fitGames, elo);
  for (std::size_t i = 0; i < n; ++i) {
    Rating rating;
    rating.team = rated[i];
    rating.elo = elo[i];
    rating.margin = Normal95 * std::sqrt(variance[i]);
    double scored = 0;
    for (std::size_t j = 0; j < n; ++j) {
      rating.games += static_cast<std::uint64_t>(games[i][j]);
      scored += points[i][j];
    }
    rating.score = rating.games == 0 ? 0 : scored / static_cast<double>(rating.games);
    ratings.teams.push_back(rating);
  }
  std::stable_sort(ratings.teams.begin(), ratings.teams.end(),
                   [](const Rating& a, const Rating& b) { return a.elo > b.elo; });
  return ratings;
}

}  // namespace mill::arena
