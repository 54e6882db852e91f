// The opening lines of a run: the first moves every match plays in both of its games, the
// sides exchanged, before the players take over. Read from a file and played in the file's
// order or in an order drawn from the run's seed, or drawn as random placements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/match.h"
#include "io/input_file.h"
#include "records/game_record.h"
#include "records/json.h"

namespace mill::arena {

// The most moves of a random line.
constexpr int MaxRandomPlacements = 8;
// The largest openings file read: hundreds of thousands of lines, which the records' first
// line keeps whole.
constexpr std::size_t MostOpeningsBytes = std::size_t{16} << 20;

enum class OpeningOrder : std::uint8_t { File, Random };

struct Openings {
  // The lines of a file, in the file's order.
  std::vector<Opening> lines;
  OpeningOrder order = OpeningOrder::File;
  // Instead of lines: each round draws a line of this many placements.
  int randomPlacements = 0;

  bool any() const { return !lines.empty() || randomPlacements > 0; }
  friend bool operator==(const Openings&, const Openings&) = default;
};

// One line of an openings file: the moves, nothing for a blank or comment line, or what is
// wrong with it. Moves are written as the records write them, [[10,0],[23,0]], or by point
// names, "d6 d5", a slide as "d6-d5", with move numbers ("1.") allowed and passed over;
// "#" starts a comment. Every move is checked with the referee: a line with a foul, a mill
// or no move left for the players is refused.
std::variant<Opening, std::string> parseOpeningLine(std::string_view text);

// The lines of an openings file (a file or a stream of at most MostOpeningsBytes), or the one
// message that names the file and the line that is wrong (or says the file holds no line).
// A wait for a stream that `stop` asks to end ends the reading.
std::variant<std::vector<Opening>, std::string> readOpeningsFile(
    const std::string& path, const io::StopRequested& stop = {});

// The line of the round-th match (from 0) of every pairing: every pairing plays the same
// lines in the same order.
Opening openingOfRound(const Openings& openings, std::uint64_t seed, std::uint64_t round);

// As the run's first line keeps them, the lines themselves, so that the run goes on with
// them without the file; and back, nullopt when the value is not that.
Json openingsJson(const Openings& openings);
std::optional<Openings> openingsFromJson(const Json& value);

// Whether a game's first moves are the opening, and its record says so.
bool startsWith(const GameRecord& record, const Opening& opening);

// For the summary: a sentence for people and a value for programs.
std::string openingsText(const Openings& openings);
Json openingsSummaryJson(const Openings& openings);

}  // namespace mill::arena
