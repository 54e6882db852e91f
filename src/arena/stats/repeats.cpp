#include "arena/stats/repeats.h"

#include "arena/stats/statistics.h"
#include "records/teams.h"

namespace mill::arena {

void RepeatWatch::add(const GameRecord& firstGame, const GameRecord& secondGame) {
  const std::uint64_t print = matchPrint(firstGame, secondGame);
  for (Watched& pairing : pairings_) {
    if (pairing.first == firstGame.first && pairing.second == firstGame.second) {
      pairing.same = pairing.same && pairing.print == print;
      ++pairing.matches;
      return;
    }
  }
  pairings_.push_back({firstGame.first, firstGame.second, print, 1, true});
}

std::string RepeatWatch::note() const {
  std::string pairs;
  for (const Watched& pairing : pairings_) {
    if (pairing.same && pairing.matches >= RepeatedMatches) {
      pairs += pairs.empty() ? "" : ", ";
      pairs += std::string(teamName(pairing.first)) + " - " + std::string(teamName(pairing.second));
    }
  }
  return pairs.empty() ? "" : pairs + " repeat the same games: " + OpeningsAdvice;
}

}  // namespace mill::arena
