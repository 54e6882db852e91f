// The tournament report: one HTML page that needs nothing but a browser, with the summary's
// tables and charts and a viewer for a selection of the run's games.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/game_record.h"
#include "records/json.h"

namespace mill::arena {

// How many games a page keeps, so that its size stays bounded however long the run.
struct KeptGameLimits {
  // The run's first games, whatever they were.
  std::uint64_t first = 1000;
  // After those, up to this many games of each kind worth a look, in each pairing.
  std::uint64_t perKind = 25;
  // A game of this many moves or more is a long game.
  int longGame = 60;
};

// The kinds of game kept beyond the first ones; a game counts as the first kind it is.
enum class NotableKind : std::uint8_t { Foul, Stopped, Long };

// Takes the run's games one by one, in match order, and keeps the ones the page shows.
class KeptGames {
 public:
  explicit KeptGames(KeptGameLimits limits = {});

  void add(const GameRecord& record);

  const std::vector<GameRecord>& games() const { return games_; }
  // Every game's result by the opening it started from (its opening moves), in the order
  // the openings were first seen; empty for a run without openings.
  struct OpeningResults {
    std::vector<Answer> moves;
    std::uint64_t games = 0;
    // Games won by side 1 (which made the opening's first move) and by side 2, and the
    // games neither won.
    std::uint64_t firstWins = 0;
    std::uint64_t secondWins = 0;
    std::uint64_t draws = 0;
  };
  const std::vector<OpeningResults>& openings() const { return openings_; }
  std::uint64_t seen() const { return seen_; }
  const KeptGameLimits& limits() const { return limits_; }

 private:
  KeptGameLimits limits_;
  std::vector<GameRecord> games_;
  std::uint64_t seen_ = 0;
  // Games kept after the first ones, by pairing (lower team first) and kind.
  std::map<std::pair<std::pair<int, int>, NotableKind>, std::uint64_t> notable_;
  std::vector<OpeningResults> openings_;
  // Where each opening's results are in openings_, by its moves' bytes. (A string rather
  // than a vector of bytes: comparing those, the optimiser across files warns of a memcmp
  // of impossible length.)
  std::map<std::string, std::size_t> openingIndex_;
};

// The page. `summaryJson` is the run's summary as JSON: its tables, its teams' names where it
// has them, and every per-team column it has appear in the page.
std::string reportPage(std::string_view summaryJson, const KeptGames& games);

// The live page of a run that is being played: the report of `summaryJson`, `games` (the
// latest finished ones) and the results per opening of `openings`, which then follows the run
// through the events of the server it came from.
std::string livePage(std::string_view summaryJson, const std::vector<GameRecord>& games,
                     const KeptGames& openings);

// The results per opening line that `games` counted, as the page takes them.
Json openingsJson(const KeptGames& games);

// One game as the page's viewer takes it: who played, how it ended, the answers as one flat
// list of bytes (from and to in turn) and, for a judged game, the start value and the
// changes of value as the records write them.
Json viewerGame(const GameRecord& record);

// JSON text made safe to stand inside a script element: inside strings, the characters that
// could end the element or confuse the parser are written as \u escapes.
std::string scriptSafeJson(std::string_view json);

}  // namespace mill::arena
