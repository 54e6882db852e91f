/*
 * Turns requests, handshake lines and answers into single lines of text and parses such lines back
 * into values. The builders add no line end: ChildProcess::writeLine appends it and LineReader
 * strips it. The parsers split a line at blanks, choose the form by the first word and the word
 * count, and check each value before they fill a result. They keep no state between calls, so
 * whether a line comes at the right moment is not checked here. Both ends must use the same
 * PointStyle, since a point's name is refused in Numbers style.
 */
#include "external/protocol.h"

#include <charconv>
#include <vector>

namespace mill::external {

namespace {

constexpr std::string_view HelloWord = "protocol";
constexpr std::string_view NewGameWord = "newgame";
constexpr std::string_view MoveWord = "move";
constexpr std::string_view NameWord = "name";
constexpr std::string_view AuthorWord = "author";
constexpr std::string_view PointsWord = "points";
constexpr std::string_view PlayWord = "play";
constexpr std::string_view NamesStyle = "names";
constexpr std::string_view NumbersStyle = "numbers";

// The words are views into `line`, so they must not outlive its text. A run of spaces and tabs
// counts as one separator, and a blank line gives no words.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      ++i;
    }
    // Blanks at the end of the line leave `start` at its end; without this check "quit " would
    // give a second, empty word.
    if (i > start) {
      words.push_back(line.substr(start, i - start));
    }
  }
  return words;
}

// The first character must be a digit because from_chars would take a minus sign for signed types.
// The whole text must be used up, so "12x" fails, while "007" is 7. Only the upper bound is
// checked here; callers that need a lower one test it themselves.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text, Number high) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > high) {
    return std::nullopt;
  }
  return value;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t Shown = 40;
  std::string shown;
  for (const char c : text.substr(0, Shown)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte >= ' ' && byte < 0x7F ? c : '?';
  }
  return "'" + shown + (text.size() > Shown ? "...'" : "'");
}

// The text after the first word, without the blanks around it.
std::string_view restOfLine(std::string_view line, std::string_view word) {
  // `word` must be the line's first word: only blanks stand before it, so the first match is the
  // word itself.
  std::string_view rest = line.substr(line.find(word) + word.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
    rest.remove_prefix(1);
  }
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) {
    rest.remove_suffix(1);
  }
  return rest;
}

// Bytes from 0x80 up pass, so names in UTF-8 are accepted; a tab inside the text is refused.
bool printable(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte == 0x7F) {
      return false;
    }
  }
  return true;
}

// One digit 0 to 2 per point without separators, the first for FirstPoint. The length is checked
// first, as the loop indexes the text by point.
std::optional<BoardView> parseView(std::string_view text) {
  if (text.size() != PointCount) {
    return std::nullopt;
  }
  BoardView view;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    const char c = text[static_cast<std::size_t>(point - FirstPoint)];
    if (c < '0' || c > '2') {
      return std::nullopt;
    }
    view[point] = static_cast<std::uint8_t>(c - '0');
  }
  return view;
}

}  // namespace

std::string byteText(std::uint8_t value, PointStyle style) {
  if (style == PointStyle::Names) {
    if (const auto name = pointName(value)) {
      return std::string(*name);
    }
  }
  return std::to_string(value);
}

// The name is tried first and a number is still accepted after it, so in Names style "a7" and "1"
// both give 1. "256" does not fit the type and fails in from_chars.
std::optional<std::uint8_t> parseByte(std::string_view text, PointStyle style) {
  if (style == PointStyle::Names) {
    if (const auto point = pointFromName(text)) {
      return *point;
    }
  }
  return parseNumber<std::uint8_t>(text, 255);
}

std::string helloLine() {
  return std::string(HelloWord) + " " + std::string(ProtocolName) + " " +
         std::to_string(ProtocolVersion);
}

std::string newGameLine(int side, std::uint64_t seed) {
  return std::string(NewGameWord) + " " + std::to_string(side) + " " + std::to_string(seed);
}

// Writes the six words in the order parseRequest reads them. The view stays one word because its
// digits are not separated; a value above 2 in it, or a negative time, would be refused on
// reading.
std::string moveLine(const BoardView& view, std::int16_t moveNo, std::uint8_t from, std::uint8_t to,
                     long long milliseconds, PointStyle style) {
  std::string line(MoveWord);
  line += ' ';
  line += std::to_string(moveNo);
  line += ' ';
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    line += static_cast<char>('0' + view[point]);
  }
  line += ' ';
  line += byteText(from, style);
  line += ' ';
  line += byteText(to, style);
  line += ' ';
  line += std::to_string(milliseconds);
  return line;
}

// A branch whose values fail does not return but falls through to the common error at the end:
// "newgame 3 7" has the right shape, but its side is above 2. `error` is left alone on success.
std::optional<Request> parseRequest(std::string_view line, PointStyle style, std::string& error) {
  const std::vector<std::string_view> words = wordsOf(line);
  Request request;
  if (words.size() == 3 && words[0] == HelloWord && words[1] == ProtocolName) {
    // The version is passed on as read, not compared with ProtocolVersion.
    if (const auto version = parseNumber<int>(words[2], 1'000'000)) {
      request.kind = Request::Kind::Hello;
      request.version = *version;
      return request;
    }
  } else if (words.size() == 3 && words[0] == NewGameWord) {
    const auto side = parseNumber<int>(words[1], 2);
    const auto seed = parseNumber<std::uint64_t>(words[2], UINT64_MAX);
    if (side && *side >= 1 && seed) {
      request.kind = Request::Kind::NewGame;
      request.side = *side;
      request.seed = *seed;
      return request;
    }
  } else if (words.size() == 6 && words[0] == MoveWord) {
    const auto moveNo = parseNumber<int>(words[1], MoveLimit);
    const auto view = parseView(words[2]);
    const auto from = parseByte(words[3], style);
    const auto to = parseByte(words[4], style);
    const auto milliseconds = parseNumber<long long>(words[5], INT64_MAX);
    // `from` and `to` are tested for being present, not for their value, so a byte of 0 is
    // accepted.
    if (moveNo && *moveNo >= 1 && view && from && to && milliseconds) {
      request.kind = Request::Kind::Move;
      request.moveNo = static_cast<std::int16_t>(*moveNo);
      request.view = *view;
      request.from = *from;
      request.to = *to;
      request.milliseconds = *milliseconds;
      return request;
    }
  } else if (words.size() == 1 && words[0] == QuitLine) {
    request.kind = Request::Kind::Quit;
    return request;
  }
  error = "not a line of the protocol: " + quoted(line);
  return std::nullopt;
}

std::optional<HandshakeLine> parseHandshakeLine(std::string_view line, std::string& error) {
  const std::vector<std::string_view> words = wordsOf(line);
  HandshakeLine parsed;
  if (!words.empty() && (words[0] == NameWord || words[0] == AuthorWord)) {
    // Taken from the line and not from the words, so that blanks inside a name survive: "name Old
    // Mill " gives "Old  Mill".
    const std::string_view text = restOfLine(line, words[0]);
    // The length is counted in bytes, so a name with multi-byte characters reaches the limit
    // sooner.
    if (text.empty() || text.size() > MaxNameLength || !printable(text)) {
      error = std::string(words[0]);
      error +=
          " wants 1 to " + std::to_string(MaxNameLength) + " printable characters: " + quoted(line);
      return std::nullopt;
    }
    parsed.kind = words[0] == NameWord ? HandshakeLine::Kind::Name : HandshakeLine::Kind::Author;
    parsed.text = text;
    return parsed;
  }
  if (words.size() == 2 && words[0] == PointsWord &&
      (words[1] == NamesStyle || words[1] == NumbersStyle)) {
    parsed.kind = HandshakeLine::Kind::Points;
    parsed.style = words[1] == NamesStyle ? PointStyle::Names : PointStyle::Numbers;
    return parsed;
  }
  if (words.size() == 1 && words[0] == ReadyLine) {
    parsed.kind = HandshakeLine::Kind::Ready;
    return parsed;
  }
  error = "expected 'name', 'author', 'points' or 'ready' in the handshake, not " + quoted(line);
  return std::nullopt;
}

std::string nameLine(std::string_view name) {
  return std::string(NameWord) + " " + std::string(name);
}

std::string authorLine(std::string_view author) {
  return std::string(AuthorWord) + " " + std::string(author);
}

std::string pointsLine(PointStyle style) {
  return std::string(PointsWord) + " " +
         std::string(style == PointStyle::Names ? NamesStyle : NumbersStyle);
}

// Checks only the form: any two bytes pass, whether or not they are points of the board. In Names
// style "play a7 200" gives 1 and 200.
std::optional<Answer> parseAnswer(std::string_view line, PointStyle style, std::string& error) {
  const std::vector<std::string_view> words = wordsOf(line);
  if (words.size() == 3 && words[0] == PlayWord) {
    const auto from = parseByte(words[1], style);
    const auto to = parseByte(words[2], style);
    if (from && to) {
      return Answer{*from, *to};
    }
  }
  error = std::string("expected 'play FROM TO' with ") +
          (style == PointStyle::Names ? "point names or numbers 0 to 255" : "numbers 0 to 255") +
          ", not " + quoted(line);
  return std::nullopt;
}

std::string answerLine(std::uint8_t from, std::uint8_t to, PointStyle style) {
  return std::string(PlayWord) + " " + byteText(from, style) + " " + byteText(to, style);
}

}  // namespace mill::external
