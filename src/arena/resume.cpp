#include "arena/resume.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/run/runner.h"
#include "arena/run/signals.h"
#include "records/game_record.h"
#include "records/record_text.h"

namespace mill::arena {

const std::string ResumeProblem = "it cannot be resumed";

namespace {

// Keeps the games of one match.
class MatchKeeper : public BatchSink {
 public:
  explicit MatchKeeper(std::uint64_t match) : match_(match) {}
  int take(const Batch& batch, int matches) override {
    if (match_ >= batch.firstMatch &&
        match_ < batch.firstMatch + static_cast<std::uint64_t>(matches)) {
      games = batch.games[static_cast<std::size_t>(match_ - batch.firstMatch)];
    }
    return matches;
  }
  Match games;

 private:
  std::uint64_t match_;
};

// Match `match` of the plan played once more on its own.
Match replay(const RunPlan& plan, const Roster& roster, std::uint64_t match) {
  // The plan cut short behind the match: the games of a match depend only on the run's
  // seed and the match's place.
  const std::uint64_t pairingCount = pairings(plan).size();
  RunSettings settings;
  settings.plan = plan;
  settings.plan.matchesPerPairing = (match + pairingCount - 1) / pairingCount;
  settings.firstMatch = match;
  settings.lastMatch = match;
  settings.threads = 1;
  settings.roster = &roster;
  MatchKeeper keeper(match);
  playMatches(settings, keeper);
  return keeper.games;
}

bool sameGame(const GameRecord& recorded, const GameRecord& replayed) {
  if (recorded.end != GameEnd::Stopped) {
    // Whether the game was judged does not change the game.
    GameRecord played = replayed;
    played.analysis = recorded.analysis;
    return recordLine(recorded) == recordLine(played);
  }
  // A stopped game is the beginning of the game played out.
  return recorded.match == replayed.match && recorded.game == replayed.game &&
         recorded.first == replayed.first && recorded.second == replayed.second &&
         recorded.moveCount <= replayed.moveCount &&
         std::equal(recorded.answers.begin(), recorded.answers.begin() + recorded.moveCount,
                    replayed.answers.begin());
}

}  // namespace

bool interruptedWhileReading() {
  return interruptRequests() > 0;
}

std::optional<std::string> checkReplay(const std::string& path, const RecordFile& resumed,
                                       const Roster& roster) {
  if (resumed.matches == 0) {
    return std::nullopt;
  }
  std::vector<std::pair<std::uint64_t, const Match*>> checked{{resumed.firstMatch, &resumed.first}};
  if (resumed.matches > 1) {
    checked.emplace_back(resumed.firstMatch + resumed.matches - 1, &resumed.last);
  }
  for (const auto& [match, games] : checked) {
    const Match& recorded = *games;
    if (playerInAnotherProgram(recorded[0].first) || playerInAnotherProgram(recorded[0].second)) {
      continue;
    }
    const Match replayed = replay(resumed.plan, roster, match);
    for (std::size_t game = 0; game < recorded.size(); ++game) {
      if (!sameGame(recorded[game], replayed[game])) {
        return "'" + path + "': game " + std::to_string(game + 1) + " of match " +
               std::to_string(match) +
               " is not the game the run's seed gives; it cannot be resumed";
      }
    }
  }
  return std::nullopt;
}

}  // namespace mill::arena
