/*
 * Turns opening lines, or a count of random placements, into the moves games start from, and
 * writes that choice out as JSON or text. Lines from a file and lines from JSON both pass through
 * parseOpeningLine, which picks one of two notations and then plays the line on a fresh game, so
 * they meet the same checks. openingOfRound derives a round's opening from its arguments alone,
 * with no state kept between calls. Where an opening is chosen or written, a randomPlacements
 * above zero takes precedence over the lines. A variant result holds either the parsed value or
 * the words of a problem.
 */
#include "arena/plan/openings.h"

#include <algorithm>
#include <cctype>

#include "arena/plan/schedule.h"
#include "io/input_file.h"
#include "io/message_text.h"
#include "platform/graphics.h"
#include "records/game_record.h"
#include "rules/referee.h"

namespace mill::arena {

namespace {

// Tell the draws of the openings from each other and from the games' own.
constexpr std::uint64_t LineOrderStream = 0x6F70656E696E6701ULL;
// Changing either constant changes which openings an existing seed yields.
constexpr std::uint64_t PlacementStream = 0x6F70656E696E6702ULL;
constexpr std::uint64_t LargestByte = 255;
constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

// A placement shows `from` alone. recordedMoves lets any byte through, and checkLine builds this
// text before it looks at the verdict, so a number that names no point, such as 200, must print as
// itself.
std::string moveText(const OpeningMove& move, std::int16_t moveNo) {
  const auto text = [](int point) {
    const auto name = pointName(point);
    return name ? std::string(*name) : std::to_string(point);
  };
  return placingPhase(moveNo) ? text(move.from) : text(move.from) + "-" + text(move.to);
}

// Why the referee refuses `move` as move `moveNo`, in words.
std::string foulText(Verdict foul, const OpeningMove& move, std::int16_t moveNo) {
  const auto name = [](int point) {
    const auto known = pointName(point);
    return known ? std::string(*known) : std::to_string(point);
  };
  const int side = sideOfMove(moveNo);
  switch (foul) {
    case Verdict::FromOutOfRange:
      return std::to_string(move.from) + " is not a point (1 to 24)";
    case Verdict::ToOutOfRange:
      return std::to_string(move.to) + " is not a point (1 to 24)";
    case Verdict::PlacedOnStone:
      return name(move.from) + " holds a stone already";
    case Verdict::NotOwnStone:
      return name(move.from) + " holds no stone of side " + std::to_string(side);
    case Verdict::TargetOccupied:
      return name(move.to) + " is not empty";
    case Verdict::NotAdjacent:
      return name(move.from) + " and " + name(move.to) + " are not joined";
    case Verdict::Accepted:
      break;
  }
  return {};
}

// The moves of a line in point names, each for the move it is.
std::variant<Opening, std::string> namedMoves(std::string_view text) {
  Opening moves;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) {
      return moves;
    }
    // Without a further blank the search gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end;
    const std::size_t digits = word.find_first_not_of("0123456789");
    // Digits followed by nothing but dots are skipped, as "12." or "3...". A bare "12" and a
    // joined "3.d6" are not, and go on to be read as moves.
    if (digits > 0 && digits != std::string_view::npos &&
        word.find_first_not_of('.', digits) == std::string_view::npos) {
      // A move number, as the PGN writes it.
      continue;
    }
    // Counted from the moves read so far, so wrong or missing numbers in the text change nothing.
    const auto moveNo = static_cast<std::int16_t>(moves.size() + 1);
    const std::size_t dash = word.find('-');
    const std::optional<Point> from = pointFromName(word.substr(0, dash));
    const std::optional<Point> to = dash == std::string_view::npos
                                        ? std::optional<Point>(0)
                                        : pointFromName(word.substr(dash + 1));
    const std::string quoted = "'" + io::escapedText(word) + "'";
    if (!from || !to) {
      return quoted + " is not a move (a point as a7 or d6, a slide as d6-d5)";
    }
    // Refuses a word whose form does not fit the phase: "d6-d5" while placing gives true != false,
    // and "d6" while sliding gives false != true.
    if (placingPhase(moveNo) != (dash == std::string_view::npos)) {
      std::string problem = "move " + std::to_string(moveNo);
      problem += placingPhase(moveNo) ? " places a stone: write one point, not "
                                      : " slides a stone: write it as from-to, not ";
      return problem + quoted;
    }
    moves.push_back({*from, *to});
  }
}

// The moves of a line as the records write them.
std::variant<Opening, std::string> recordedMoves(std::string_view text) {
  constexpr const char* Expected = "moves as the records write them, [[10,0],[23,0]]";
  const std::optional<Json> value = parseJson(text);
  if (!value || !value->is_array()) {
    return std::string("not ") + Expected;
  }
  Opening moves;
  for (const Json& move : *value) {
    // The order matters: shape and type are tested before a value is fetched, and the bound before
    // the narrowing to a byte, which would turn 266 into 10.
    if (!move.is_array() || move.size() != 2 || !move[0].is_number_unsigned() ||
        !move[1].is_number_unsigned() || move[0].get<std::uint64_t>() > LargestByte ||
        move[1].get<std::uint64_t>() > LargestByte) {
      return "move " + std::to_string(moves.size() + 1) + " is not a pair of bytes [from,to]";
    }
    moves.push_back({move[0].get<std::uint8_t>(), move[1].get<std::uint8_t>()});
  }
  return moves;
}

// Whether the referee accepts every move of the line without the game ending.
std::optional<std::string> checkLine(const Opening& moves) {
  if (moves.size() >= static_cast<std::size_t>(MoveLimit)) {
    return "a line of " + std::to_string(moves.size()) +
           " moves leaves the players no move (at most " + std::to_string(MoveLimit - 1) + ")";
  }
  const DrawingPaused noPainting;
  GameState game;
  for (const OpeningMove& move : moves) {
    const int side = sideOfMove(game.moveNo);
    // The loop sets no stones itself: it relies on judgeMove to carry an accepted move into
    // `game`, so each move is judged on the position left by those before it.
    const Verdict verdict = judgeMove(game, side, move.from, move.to);
    const std::string which =
        "move " + std::to_string(game.moveNo) + " (" + moveText(move, game.moveNo) + ")";
    if (verdict != Verdict::Accepted) {
      return which + ": " + foulText(verdict, move, game.moveNo);
    }
    if (game.result.over()) {
      return which + " closes a mill, which would end the game";
    }
    // Advanced only once the move has passed, since the messages above quote this number and the
    // next side to move follows from it.
    ++game.moveNo;
  }
  return std::nullopt;
}

// A line of `count` placements, none closing a mill, drawn from `draw`.
Opening randomLine(int count, std::uint64_t draw) {
  Opening line;
  Board board;
  for (int k = 0; k < count; ++k) {
    // Sides alternate from side 1: k = 0, 1, 2 gives stones 1, 2, 1.
    const auto stone = static_cast<std::uint8_t>(k % 2 + 1);
    std::array<Point, PointCount> open{};
    std::size_t choices = 0;
    for (int point = FirstPoint; point <= LastPoint; ++point) {
      if (board[point] != Empty) {
        continue;
      }
      // The stone is set on trial and lifted again below; left standing, it would count in the
      // test of the next point.
      board[point] = stone;
      if (findMill(board, stone) == nullptr) {
        open[choices++] = static_cast<Point>(point);
      }
      board[point] = Empty;
    }
    // With at most four stones a side there is always a point that closes no mill.
    draw = mixBits(draw);
    // Only the first `choices` entries are filled, so the remainder is taken by that count and not
    // by the array's size. With 20 points open and a draw of 47, 47 % 20 = 7 picks the eighth.
    const Point point = open[draw % choices];
    board[point] = stone;
    line.push_back({point, 0});
  }
  return line;
}

}  // namespace

std::variant<Opening, std::string> parseOpeningLine(std::string_view text) {
  text = text.substr(0, text.find('#'));
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return Opening{};
  }
  // A bracket as the first visible character selects the recorded form. Only the named form has to
  // lose the '\r' of a Windows line end, as JSON counts it as whitespace.
  auto moves =
      text[first] == '[' ? recordedMoves(text) : namedMoves(text.substr(0, text.find('\r')));
  // A notation problem passes through unchanged; only a line that could be read is played out.
  if (const auto* line = std::get_if<Opening>(&moves)) {
    if (auto problem = checkLine(*line)) {
      return *problem;
    }
  }
  return moves;
}

std::variant<std::vector<Opening>, std::string> readOpeningsFile(const std::string& path,
                                                                 const io::StopRequested& stop) {
  const std::string name = "'" + io::escapedText(path) + "'";
  std::string problem;
  // Read once, so a pipe will do; a stream that never ends is refused at the bound.
  const std::optional<std::string> text =
      io::readInput(path, io::Streams::Allowed, MostOpeningsBytes, problem, stop);
  if (!text) {
    return "the openings file " + name + " " + problem;
  }
  std::string_view rest = *text;
  // The mark some editors put at the start of a file saved as UTF-8.
  if (rest.starts_with(ByteOrderMark)) {
    rest.remove_prefix(ByteOrderMark.size());
  }
  std::vector<Opening> lines;
  // Blank and comment lines count too, so the number in a message matches the one an editor shows.
  for (std::uint64_t lineNo = 1; !rest.empty(); ++lineNo) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    auto line = parseOpeningLine(rest.substr(0, end));
    // Steps over the newline as well; min covers a last line without one, where end + 1 would pass
    // the end.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (const auto* problem = std::get_if<std::string>(&line)) {
      return name + " line " + std::to_string(lineNo) + ": " + *problem;
    }
    // An empty opening stands for a line without moves, such as a comment, and is dropped.
    if (Opening& moves = std::get<Opening>(line); !moves.empty()) {
      lines.push_back(std::move(moves));
    }
  }
  if (lines.empty()) {
    return name + " holds no opening line";
  }
  return lines;
}

// The same openings, seed and round give the same opening, so a round can be worked out in any
// order or again later.
Opening openingOfRound(const Openings& openings, std::uint64_t seed, std::uint64_t round) {
  if (openings.randomPlacements > 0) {
    return randomLine(openings.randomPlacements, mixBits(mixBits(seed ^ PlacementStream) ^ round));
  }
  if (openings.lines.empty()) {
    return {};
  }
  const std::uint64_t count = openings.lines.size();
  // File order wraps around: with 3 lines, round 4 takes index 1. The random order draws each
  // round on its own, so a line may come up again before others have had a turn.
  const std::uint64_t index = openings.order == OpeningOrder::Random
                                  ? mixBits(mixBits(seed ^ LineOrderStream) ^ round) % count
                                  : round % count;
  return openings.lines[static_cast<std::size_t>(index)];
}

Json openingsJson(const Openings& openings) {
  if (openings.randomPlacements > 0) {
    return {{"random", openings.randomPlacements}};
  }
  Json lines = Json::array();
  for (const Opening& line : openings.lines) {
    Json moves = Json::array();
    for (const OpeningMove& move : line) {
      // Two numbers in braces make an array [from,to], the form recordedMoves reads back.
      moves.push_back({move.from, move.to});
    }
    lines.push_back(std::move(moves));
  }
  return {{"order", openings.order == OpeningOrder::Random ? "random" : "file"},
          {"lines", std::move(lines)}};
}

// Reads what openingsJson writes, and refuses an empty list of lines or a line without moves.
std::optional<Openings> openingsFromJson(const Json& value) {
  if (!value.is_object()) {
    return std::nullopt;
  }
  Openings openings;
  if (value.contains("random")) {
    const auto count = naturalMember(value, "random", 1, MaxRandomPlacements);
    // "random" must stand alone, so a value that also names lines is refused rather than half
    // used.
    if (!count || value.size() != 1) {
      return std::nullopt;
    }
    openings.randomPlacements = static_cast<int>(*count);
    return openings;
  }
  const auto order = value.find("order");
  const auto lines = value.find("lines");
  if (order == value.end() || lines == value.end() || !lines->is_array() || lines->empty() ||
      (*order != "file" && *order != "random")) {
    return std::nullopt;
  }
  openings.order = *order == "random" ? OpeningOrder::Random : OpeningOrder::File;
  for (const Json& line : *lines) {
    // Written back to text so that the line meets the same notation and referee checks as one from
    // a file. The array test below is still needed, as a bare JSON value would be read as a named
    // move.
    auto moves = parseOpeningLine(line.dump());
    const auto* opening = std::get_if<Opening>(&moves);
    if (!line.is_array() || opening == nullptr || opening->empty()) {
      return std::nullopt;
    }
    openings.lines.push_back(*opening);
  }
  return openings;
}

std::string openingsText(const Openings& openings) {
  if (openings.randomPlacements > 0) {
    return "Openings: each match starts both its games with " +
           std::to_string(openings.randomPlacements) + " random placement" +
           (openings.randomPlacements == 1 ? "" : "s") + " drawn from the seed\n";
  }
  const std::size_t count = openings.lines.size();
  return "Openings: each match starts both its games with one of " + std::to_string(count) +
         " line" + (count == 1 ? "" : "s") +
         (openings.order == OpeningOrder::Random ? ", picked with the seed\n"
                                                 : ", in the file's order\n");
}

// Here "lines" is a count and not a list, so openingsFromJson does not accept this form.
Json openingsSummaryJson(const Openings& openings) {
  if (openings.randomPlacements > 0) {
    return {{"random", openings.randomPlacements}};
  }
  return {{"lines", openings.lines.size()},
          {"order", openings.order == OpeningOrder::Random ? "random" : "file"}};
}

bool startsWith(const GameRecord& record, const Opening& opening) {
  // The lengths must be equal: a record with a longer opening does not match, even if its first
  // moves agree. The loop then relies on the record holding an answer for each opening move it
  // counts.
  if (record.openingMoves != static_cast<int>(opening.size())) {
    return false;
  }
  for (std::size_t k = 0; k < opening.size(); ++k) {
    // Both numbers count, so a placement matches only if its `to` agrees as well, which is 0 in
    // named and random lines.
    if (record.answers[k] != Answer{opening[k].from, opening[k].to}) {
      return false;
    }
  }
  return true;
}

}  // namespace mill::arena
