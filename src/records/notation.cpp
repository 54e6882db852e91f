/*
 * Converts between moves or boards and the text people type and read. parseMoves joins its words
 * into one string and then picks one of two notations by the first character that is not a space.
 * Unreadable move input is reported by throwing std::invalid_argument, while a single point that
 * cannot be read gives nullopt.
 */
#include "records/notation.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "records/game_record.h"

namespace mill {

namespace {

std::optional<Point> parseNumber(std::string_view text) {
  int number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  // The number must use up the whole text, so "12x" is refused and not read as 12.
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  if (number < FirstPoint || number > LastPoint) {
    return std::nullopt;
  }
  return static_cast<Point>(number);
}

}  // namespace

std::optional<Point> parsePoint(std::string_view text) {
  if (const auto point = pointFromName(text)) {
    return point;
  }
  return parseNumber(text);
}

std::string moveText(Point from, Point to) {
  // A target of 0 marks a placement, which is written as its one point.
  return to == 0 ? pointText(from) : pointText(from) + "-" + pointText(to);
}

std::string boardPicture(const Board& board) {
  constexpr int Side = 7;
  std::array<std::string, Side> rows;
  for (int rank = 0; rank < Side; ++rank) {
    // Each row is the rank digit and 14 spaces, 15 characters in all, with rank 7 on top.
    rows[static_cast<std::size_t>(rank)] = std::to_string(Side - rank) + std::string(2 * Side, ' ');
  }
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    const std::string_view name = *pointName(point);
    const auto file = static_cast<std::size_t>(name[0] - 'a');
    const auto rank = static_cast<std::size_t>(Side - (name[1] - '0'));
    // Files sit two columns apart after the label: d6 has file 3 and lands in row 1, column 8, and
    // file g reaches column 14, the last one.
    rows[rank][2 + 2 * file] = board[point] == Empty ? '+' : static_cast<char>('0' + board[point]);
  }
  std::string picture;
  for (const std::string& row : rows) {
    picture += row + "\n";
  }
  picture += "  a b c d e f g\n";
  return picture;
}

std::vector<PlayedMove> parseMoves(const std::vector<std::string>& words) {
  // Joining the words first means a list reads the same however it was split into arguments.
  std::string all;
  for (const std::string& word : words) {
    all += word;
    all += ' ';
  }
  const std::size_t first = all.find_first_not_of(' ');
  if (first != std::string::npos && all[first] == '[') {
    const auto answers = parseAnswerList(all);
    if (!answers) {
      throw std::invalid_argument(
          "cannot read the move list: it is written as the records write moves, [[from,to],...] "
          "with numbers 0 to 255");
    }
    // This form keeps raw bytes, so off-board answers from a record can be given too; the other
    // form takes board points only.
    std::vector<PlayedMove> moves;
    for (const Answer& answer : *answers) {
      moves.push_back({answer.from, answer.to});
    }
    return moves;
  }
  std::vector<PlayedMove> moves;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t start = all.find_first_not_of(" ,", at);
    if (start == std::string::npos) {
      break;
    }
    const std::size_t stop = std::min(all.find_first_of(" ,", start), all.size());
    const std::string_view word = std::string_view(all).substr(start, stop - start);
    at = stop;
    const std::size_t dash = word.find('-');
    // Without a dash the whole word is the point and the target is 0, a placement; "d6-d7" gives a
    // slide.
    const auto from = parsePoint(word.substr(0, dash));
    const auto to = dash == std::string_view::npos ? std::optional<Point>(0)
                                                   : parsePoint(word.substr(dash + 1));
    if (!from || !to) {
      throw std::invalid_argument("cannot read the move \"" + std::string(word) +
                                  "\": a point is a name a7..g7 or a number 1 to 24, a slide "
                                  "two points joined by '-'");
    }
    moves.push_back({*from, *to});
  }
  return moves;
}

}  // namespace mill
