/*
 * Folds each finished match into one record per ordered pair of teams, and builds the note from
 * those records on demand.
 */
#include "arena/stats/repeats.h"

#include "arena/stats/statistics.h"
#include "records/teams.h"

namespace mill::arena {

void RepeatWatch::add(const GameRecord& firstGame, const GameRecord& secondGame,
                      std::uint64_t print) {
  // Two half points per game pair is 1-1; a team paired with itself is excluded.
  const bool level = firstSideHalfPoints(firstGame, secondGame) == GamesPerMatch &&
                     firstGame.first != firstGame.second;
  for (Watched& pairing : pairings_) {
    if (pairing.first == firstGame.first && pairing.second == firstGame.second) {
      // Both flags can only go from true to false, so the first match's print stays the reference
      // and one differing match ends the claim for good.
      pairing.same = pairing.same && pairing.print == print;
      pairing.level = pairing.level && level;
      ++pairing.matches;
      return;
    }
  }
  pairings_.push_back({firstGame.first, firstGame.second, print, 1, true, level});
}

std::string RepeatWatch::note() const {
  std::string repeating;
  std::string level;
  for (const Watched& pairing : pairings_) {
    if (pairing.matches < RepeatedMatches || !(pairing.same || pairing.level)) {
      continue;
    }
    // A pairing that is both repeating and level is listed once, as repeating.
    std::string& list = pairing.same ? repeating : level;
    list += list.empty() ? "" : ", ";
    list += std::string(teamName(pairing.first)) + " - " + std::string(teamName(pairing.second));
  }
  std::string note = repeating.empty() ? "" : repeating + " repeat the same games";
  if (!level.empty()) {
    note += (note.empty() ? "" : ", ") + level + " end every match 1-1";
  }
  return note.empty() ? "" : note + ": " + OpeningsAdvice;
}

}  // namespace mill::arena
