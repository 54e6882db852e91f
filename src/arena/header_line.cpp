/*
 * Builds the one line that tells which run is starting: seed, teams, matches, shard, resume point
 * and threads. It takes them from a RecordFile, so a fresh run and a resumed one are described
 * alike.
 */
#include "arena/header_line.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "records/teams.h"

namespace mill::arena {

namespace {

// "1 team1, 2 team2, 8 mine": teams by number and by name.
std::string namedTeams(const std::vector<int>& teams) {
  std::string text;
  for (const int team : teams) {
    const std::string_view name = teamName(team);
    text += text.empty() ? "" : ", ";
    text += std::to_string(team);
    // A team without a name is shown by its number alone.
    if (!name.empty()) {
      text += ' ';
      text += name;
    }
  }
  return text;
}

}  // namespace

std::string headerLine(const RecordFile& start, int threads) {
  const RunPlan& plan = start.plan;
  // A gauntlet's team meets the others, not itself (but with --self, as each team does).
  std::vector<int> opponents;
  for (const int team : plan.teams) {
    if (team != plan.gauntlet) {
      opponents.push_back(team);
    }
  }
  const std::string kind = plan.gauntlet != 0
                               ? "gauntlet of team " + namedTeams({plan.gauntlet}) + " against"
                               : std::string("round robin of");
  // Stays empty for a whole run played from its start; otherwise each part ends in ", " to lead
  // into the thread count.
  std::string slice;
  if (start.shard) {
    slice = "shard " + std::to_string(start.shard->index) + "/" +
            std::to_string(start.shard->count) + " (matches " + std::to_string(start.firstMatch) +
            " to " + std::to_string(start.lastPlanned()) + "), ";
  }
  if (start.matches > 0) {
    // The first match still to play: from match 101 with 20 whole matches, it is 121.
    slice += "resuming at match " + std::to_string(start.firstMatch + start.matches) + ", ";
  }
  char header[1024];
  // Cuts the text to 1023 characters and a terminator, so long team names cannot overrun the
  // buffer.
  std::snprintf(header, sizeof header,
                "mill-arena: seed %llu, %s teams %s%s, %llu matches per pairing, %s%d threads\n",
                static_cast<unsigned long long>(plan.seed), kind.c_str(),
                namedTeams(opponents).c_str(), plan.self ? " and each against itself" : "",
                static_cast<unsigned long long>(plan.matchesPerPairing), slice.c_str(), threads);
  return header;
}

}  // namespace mill::arena
