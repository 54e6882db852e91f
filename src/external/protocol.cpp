/*
 * Writes and reads the text lines that a host and a player exchange, with no state kept between
 * calls: the point style and the protocol version come in as arguments. Writers and parsers share
 * the word constants below, so a field added to a line has to change on both sides, in the same
 * order. Move requests and answers have two parsers: a quick one that takes only single-spaced
 * lines, and a slower one built on Words that also takes tabs and extra blanks and words the
 * error. The writers add no line end; that is the caller's part.
 */
#include "external/protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace mill::external {

namespace {

// Opens two different lines that are told apart by their word count: helloLine writes three words
// with the protocol's name, versionLine two with the version alone.
constexpr std::string_view HelloWord = "protocol";
constexpr std::string_view NewGameWord = "newgame";
constexpr std::string_view MoveWord = "move";
constexpr std::string_view NameWord = "name";
constexpr std::string_view AuthorWord = "author";
constexpr std::string_view PointsWord = "points";
// The error text of parseAnswerWords spells this word out itself, so the two have to change
// together.
constexpr std::string_view PlayWord = "play";
constexpr std::string_view OptionWord = "option";
constexpr std::string_view SetWord = "set";
constexpr std::string_view NamesStyle = "names";
constexpr std::string_view NumbersStyle = "numbers";

// The most choices an option may declare.
constexpr std::size_t MaxChoices = 64;

// The words of a line, without allocating: a line is read on every move. Only as many are
// kept as the longest line of the protocol has (an option with all its choices); size()
// counts them all, so that a longer line is still told from every line of the protocol.
class Words {
 public:
  // The longest line is a choice option: "option NAME choice DEFAULT" is 4 words, and 64 choices
  // make 68.
  static constexpr std::size_t Kept = 4 + MaxChoices;
  // The kept words are views into `line`, so the text behind it has to outlive this object. Blanks
  // before, between and after words are skipped, however many there are, and a line of blanks
  // alone gives size() 0.
  explicit Words(std::string_view line) {
    const char* at = line.data();
    const char* const end = at + line.size();
    while (at != end) {
      if (blank(*at)) {
        ++at;
        continue;
      }
      const char* const start = at;
      while (at != end && !blank(*at)) {
        ++at;
      }
      // Words past the limit are counted but not stored: a line of 70 words keeps 68 and reports
      // 70, which no test on the number of words accepts.
      if (count_ < Kept) {
        kept_[count_] = std::string_view(start, static_cast<std::size_t>(at - start));
      }
      ++count_;
    }
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Does not check the index against size(); callers compare the word count first. An index of
  // Kept or more would read past the array.
  std::string_view operator[](std::size_t index) const { return kept_[index]; }
  const std::string_view* begin() const { return kept_.data(); }
  // Stops at the last stored word, since count_ may be larger than the array.
  const std::string_view* end() const { return kept_.data() + std::min(count_, Kept); }

 private:
  // Most characters are above the blank, and told so at the first comparison.
  static bool blank(char c) { return c <= ' ' && (c == ' ' || c == '\t'); }
  std::array<std::string_view, Kept> kept_{};
  std::size_t count_ = 0;
};

// Room for the longest move request: its word, seven numbers of at most 20 characters, the
// board, two bytes and the spaces.
constexpr std::size_t MoveLineRoom = 192;
// The most characters std::to_chars writes for a long long.
constexpr std::size_t NumberRoom = 20;

// Returns the position after the last character and writes no terminating zero. The result's error
// code needs no look, because the lowest long long, "-9223372036854775808", is exactly the 20
// characters given here. The caller must have that much room from `at` on, even for a short
// number.
char* writeNumber(char* at, long long number) {
  return std::to_chars(at, at + NumberRoom, number).ptr;
}

// A value that has no point name is written as a number even in the Names style. parseByte mirrors
// this by trying a name first and a number second, so either form is read back.
char* writeByte(char* at, std::uint8_t value, PointStyle style) {
  if (style == PointStyle::Names) {
    if (const auto name = pointName(value)) {
      return std::copy(name->begin(), name->end(), at);
    }
  }
  return writeNumber(at, value);
}

void appendByte(std::string& line, std::uint8_t value, PointStyle style) {
  std::array<char, NumberRoom> text;
  line.append(text.data(), writeByte(text.data(), value, style));
}

// The words of a line as the protocol's writers write them, one after the other: single
// spaces between them and none around them. A line written otherwise gives an empty word
// where it differs, and is left to Words.
class PlainWords {
 public:
  explicit PlainWords(std::string_view line) : at_(line.data()), end_(at_ + line.size()) {}
  // The next word; empty at the line's end, at a tab, at a second space or at a space that
  // ends the line.
  std::string_view next() {
    // For "play 3 7" three calls give "play", "3" and "7", and done() is then true. At a tab the
    // position stays where it is, so each later call gives an empty word too and the line cannot
    // be taken by accident.
    const char* const start = at_;
    while (at_ != end_ && *at_ != ' ') {
      if (*at_ == '\t') {
        return {};
      }
      ++at_;
    }
    const std::string_view word(start, static_cast<std::size_t>(at_ - start));
    // Steps over the single space after the word. If that space was the line's last character, the
    // word is given up, so that "play 3 7 " goes to the slower parser instead of counting as
    // plain.
    if (at_ != end_ && ++at_ == end_) {
      return {};
    }
    return word;
  }
  bool done() const { return at_ == end_; }

 private:
  const char* at_;
  const char* end_;
};

// Digits that any of the protocol's numbers holds without overflow.
constexpr std::size_t ShortNumberDigits = 18;

// A word of 1 to 18 digits; nullopt for any other word, longer numbers included.
std::optional<std::uint64_t> shortNumber(std::string_view word) {
  // With the length limited first, the loop needs no overflow check: the largest value, 18 nines,
  // is below both the signed and the unsigned 64-bit limit. Callers can therefore cast the result
  // to long long without loss.
  if (word.empty() || word.size() > ShortNumberDigits) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<std::uint8_t> quickByte(std::string_view word, PointStyle style);

// Reads a whole word as a number from 0 to `high`; nullopt for anything else.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text, Number high) {
  // std::from_chars takes a leading minus for signed types, so the first character is tested here:
  // "-5" is refused for every Number, and an empty word never reaches front().
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Three ways to fail: the value does not fit Number (300 for a uint8_t), something follows the
  // digits ("12x"), or the value fits but is above `high`.
  if (error != std::errc{} || end != text.data() + text.size() || value > high) {
    return std::nullopt;
  }
  return value;
}

// Makes foreign text fit for an error message: each byte outside printable ASCII becomes '?', so
// control characters do not reach the message, and a text of more than 40 bytes is cut and marked
// with "...".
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
  // `word` must be the first word of `line`: only blanks stand before it, so the first match is
  // the word itself and not a later repeat. "name  My  Bot " gives "My  Bot", with the inner
  // blanks kept.
  std::string_view rest = line.substr(line.find(word) + word.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
    rest.remove_prefix(1);
  }
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) {
    rest.remove_suffix(1);
  }
  return rest;
}

// Refuses control characters, tabs among them, but lets bytes from 0x80 up pass, so UTF-8 names
// are accepted. An empty text passes too, which is why callers test for it separately.
bool printable(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte == 0x7F) {
      return false;
    }
  }
  return true;
}

// "option NAME number DEFAULT LOW HIGH", "option NAME flag DEFAULT", "option NAME choice
// DEFAULT CHOICE...", "option NAME text DEFAULT".
std::optional<OptionDeclaration> parseOptionDeclaration(const Words& words, std::string& error);

std::optional<BoardView> parseView(std::string_view text) {
  // The length is settled first, so that every index in the loop lies inside the text. One
  // character per point, in rising order from FirstPoint, is the form appendMoveLine writes.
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

std::optional<std::uint8_t> quickByte(std::string_view word, PointStyle style) {
  // Names need the lookup in parseByte; only plain numbers gain from the short way.
  if (style == PointStyle::Names) {
    return parseByte(word, style);
  }
  const auto value = shortNumber(word);
  // Compared before the cast, which would otherwise turn 300 into 44.
  if (!value || *value > UINT8_MAX) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(*value);
}

bool validSettingName(std::string_view name) {
  // Compares character ranges rather than calling isalpha, so the result does not depend on the
  // locale.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || name.size() > MaxSettingName || !letter(name.front())) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Expects words[0] to be the option word already. On failure `error` holds the reason without the
// line itself; parseHandshakeLine appends that.
std::optional<OptionDeclaration> parseOptionDeclaration(const Words& words, std::string& error) {
  if (words.size() < 4) {
    error = "an option wants a name, a type (number, flag, choice or text) and a default";
    return std::nullopt;
  }
  OptionDeclaration option;
  option.name = words[1];
  option.defaultValue = words[3];
  // Tested before the default, because the message about a bad default prints the name as it
  // stands, unquoted.
  if (!validSettingName(option.name)) {
    error = "an option's name is a letter and then letters, digits, '-' or '_' (at most " +
            std::to_string(MaxSettingName) + ")";
    return std::nullopt;
  }
  const std::string_view type = words[2];
  if (type == "number" && words.size() == 6) {
    // parseNumber takes no minus sign, so both bounds are 0 or more. A range of one value, such as
    // 5 to 5, is allowed.
    const auto low = parseNumber<long long>(words[4], INT64_MAX);
    const auto high = parseNumber<long long>(words[5], INT64_MAX);
    if (!low || !high || *low > *high) {
      error = "a number option wants its lowest and highest value after its default";
      return std::nullopt;
    }
    option.type = OptionDeclaration::Type::Number;
    option.low = *low;
    option.high = *high;
  } else if (type == "flag" && words.size() == 4) {
    option.type = OptionDeclaration::Type::Flag;
  } else if (type == "choice" && words.size() >= 5 && words.size() <= 4 + MaxChoices) {
    option.type = OptionDeclaration::Type::Choice;
    // The upper limit on the word count matters here: with at most 68 words all of them are
    // stored, so begin() + 4 to end() is the complete list of choices.
    option.choices.assign(words.begin() + 4, words.end());
  } else if (type == "text" && words.size() == 4) {
    option.type = OptionDeclaration::Type::Text;
  } else {
    error =
        "an option is 'NAME number DEFAULT LOW HIGH', 'NAME flag DEFAULT', 'NAME choice "
        "DEFAULT CHOICE...' or 'NAME text DEFAULT'";
    return std::nullopt;
  }
  // Runs last, since it needs the type, the bounds and the choices filled in above. "option depth
  // number 12 1 9" fails here with "option depth: its default wants a whole number from 1 to 9,
  // not '12'".
  if (auto problem = checkSetting(option, option.defaultValue)) {
    error = "option " + option.name + ": its default " + *problem;
    return std::nullopt;
  }
  return option;
}

}  // namespace

std::string byteText(std::uint8_t value, PointStyle style) {
  std::string text;
  appendByte(text, value, style);
  return text;
}

std::optional<std::uint8_t> parseByte(std::string_view text, PointStyle style) {
  if (style == PointStyle::Names) {
    // A text that is no point name falls through to the number, so a player using names can still
    // send any byte from 0 to 255.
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

std::string newGameLine(int side, std::uint64_t seed, int version, int openingMoves) {
  std::string line =
      std::string(NewGameWord) + " " + std::to_string(side) + " " + std::to_string(seed);
  // Version 1 lines end at the seed. parseRequestWords accepts both lengths and takes the missing
  // count as 0.
  if (version >= 2) {
    line += " " + std::to_string(openingMoves);
  }
  return line;
}

std::string setLine(std::string_view name, std::string_view value) {
  // The value has to be a single word: parseRequestWords takes a set line only with exactly three,
  // and checkSetting refuses text that holds a blank.
  return std::string(SetWord) + " " + std::string(name) + " " + std::string(value);
}

// Appends to `out` and keeps what is already there, so a caller can reuse one buffer. Move 12 from
// 3 to 9 with 500 milliseconds gives "move 12 BOARD 3 9 500" in the Numbers style; clocks add five
// more numbers, 11 words in all.
void appendMoveLine(std::string& out, const BoardView& view, std::int16_t moveNo, std::uint8_t from,
                    std::uint8_t to, long long milliseconds, PointStyle style,
                    const RequestClocks* clocks) {
  // Nothing below checks for the end of this buffer. The word, seven numbers of 20 characters and
  // ten spaces take 154 of the 192, which leaves 38 for the board and the two points; a new field
  // needs the room counted again.
  std::array<char, MoveLineRoom> text;
  char* at = std::copy(MoveWord.begin(), MoveWord.end(), text.data());
  *at++ = ' ';
  at = writeNumber(at, moveNo);
  *at++ = ' ';
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    *at++ = static_cast<char>('0' + view[point]);
  }
  *at++ = ' ';
  at = writeByte(at, from, style);
  *at++ = ' ';
  at = writeByte(at, to, style);
  *at++ = ' ';
  at = writeNumber(at, milliseconds);
  if (clocks != nullptr) {
    // The parsers read the clocks by position, so this order is part of the protocol. The casts
    // give the braced list one element type, without which the loop would not compile.
    for (const long long number :
         {clocks->ownMs, clocks->opponentMs, clocks->incrementMs,
          static_cast<long long>(clocks->movesToGo), static_cast<long long>(clocks->hostClock)}) {
      *at++ = ' ';
      at = writeNumber(at, number);
    }
  }
  out.append(text.data(), at);
}

std::string moveLine(const BoardView& view, std::int16_t moveNo, std::uint8_t from, std::uint8_t to,
                     long long milliseconds, PointStyle style, const RequestClocks* clocks) {
  std::string line;
  appendMoveLine(line, view, moveNo, from, to, milliseconds, style, clocks);
  return line;
}

// False means only that the line is not a plainly written move request, not that it is wrong:
// callers go on to parseRequestWords for the final word. `request` is untouched in that case,
// because every check comes before the first assignment.
bool quickMoveRequest(std::string_view line, PointStyle style, Request& request) {
  PlainWords words(line);
  if (words.next() != MoveWord) {
    return false;
  }
  const auto moveNo = shortNumber(words.next());
  const auto view = parseView(words.next());
  const auto from = quickByte(words.next(), style);
  const auto to = quickByte(words.next(), style);
  const auto milliseconds = shortNumber(words.next());
  // After a missing or irregular word, next() gives an empty one, which none of the number checks
  // accept, so a single test here covers short lines as well as bad values.
  if (!moveNo || *moveNo < 1 || *moveNo > static_cast<std::uint64_t>(MoveLimit) || !view || !from ||
      !to || !milliseconds) {
    return false;
  }
  std::optional<RequestClocks> clocks;
  // Either the line ends after the milliseconds or all five clock values follow. The last test,
  // done(), refuses a line with anything after them.
  if (!words.done()) {
    const auto own = shortNumber(words.next());
    const auto opponent = shortNumber(words.next());
    const auto increment = shortNumber(words.next());
    const auto toGo = shortNumber(words.next());
    const auto hostClock = shortNumber(words.next());
    if (!own || !opponent || !increment || !toGo || *toGo > 1'000'000 || !hostClock ||
        *hostClock > UINT32_MAX || !words.done()) {
      return false;
    }
    clocks = RequestClocks{static_cast<long long>(*own), static_cast<long long>(*opponent),
                           static_cast<long long>(*increment), static_cast<int>(*toGo),
                           static_cast<std::uint32_t>(*hostClock)};
  }
  request.kind = Request::Kind::Move;
  request.moveNo = static_cast<std::int16_t>(*moveNo);
  request.view = *view;
  request.from = *from;
  request.to = *to;
  request.milliseconds = static_cast<long long>(*milliseconds);
  // Assigned even when empty, so that a reused request does not keep the clocks of an earlier
  // move.
  request.clocks = clocks;
  return true;
}

std::optional<Request> parseRequest(std::string_view line, PointStyle style, std::string& error) {
  Request request;
  // Lines other than moves leave the quick parser at their first word, so trying it first costs
  // them little.
  if (quickMoveRequest(line, style, request)) {
    return request;
  }
  return parseRequestWords(line, style, error);
}

// Accepts every kind of request with any blanks between the words, and is the one that sets
// `error`. A branch whose line has the right shape but a bad value falls out of the chain to the
// common message at the end.
std::optional<Request> parseRequestWords(std::string_view line, PointStyle style,
                                         std::string& error) {
  const Words words(line);
  Request request;
  // The name is checked but any version up to 1,000,000 is passed on, so the caller decides which
  // ones it speaks.
  if (words.size() == 3 && words[0] == HelloWord && words[1] == ProtocolName) {
    if (const auto version = parseNumber<int>(words[2], 1'000'000)) {
      request.kind = Request::Kind::Hello;
      request.version = *version;
      return request;
    }
  } else if ((words.size() == 3 || words.size() == 4) && words[0] == NewGameWord) {
    const auto side = parseNumber<int>(words[1], 2);
    const auto seed = parseNumber<std::uint64_t>(words[2], UINT64_MAX);
    const auto opening =
        words.size() == 4 ? parseNumber<int>(words[3], MoveLimit - 1) : std::optional<int>(0);
    // parseNumber bounds a value only from above, so side 0 has to be ruled out here.
    if (side && *side >= 1 && seed && opening) {
      request.kind = Request::Kind::NewGame;
      request.side = *side;
      request.seed = *seed;
      request.openingMoves = *opening;
      return request;
    }
  } else if (words.size() == 3 && words[0] == SetWord) {
    request.kind = Request::Kind::Set;
    request.name = words[1];
    request.value = words[2];
    return request;
  } else if ((words.size() == 6 || words.size() == 11) && words[0] == MoveWord) {
    const auto moveNo = parseNumber<int>(words[1], MoveLimit);
    const auto view = parseView(words[2]);
    const auto from = parseByte(words[3], style);
    const auto to = parseByte(words[4], style);
    // Takes 19-digit values up to INT64_MAX, which the quick parser leaves to this one.
    const auto milliseconds = parseNumber<long long>(words[5], INT64_MAX);
    if (words.size() == 11) {
      const auto own = parseNumber<long long>(words[6], INT64_MAX);
      const auto opponent = parseNumber<long long>(words[7], INT64_MAX);
      const auto increment = parseNumber<long long>(words[8], INT64_MAX);
      const auto toGo = parseNumber<int>(words[9], 1'000'000);
      const auto hostClock = parseNumber<std::uint32_t>(words[10], UINT32_MAX);
      // If one clock value is bad, none is stored, and the condition below then refuses the
      // 11-word line instead of treating it as a move without clocks.
      if (own && opponent && increment && toGo && hostClock) {
        request.clocks = RequestClocks{*own, *opponent, *increment, *toGo, *hostClock};
      }
    }
    if (moveNo && *moveNo >= 1 && view && from && to && milliseconds &&
        (words.size() == 6 || request.clocks)) {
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
  const Words words(line);
  HandshakeLine parsed;
  // No word count is asked for, because a name may contain blanks. The text is cut from the line
  // itself rather than joined from words, which keeps its inner spacing.
  if (!words.empty() && (words[0] == NameWord || words[0] == AuthorWord)) {
    const std::string_view text = restOfLine(line, words[0]);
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
  if (words.size() == 2 && words[0] == HelloWord) {
    const auto version = parseNumber<int>(words[1], 1'000'000);
    // A word that is no number gets the same message as a version outside the range.
    if (!version || *version < FirstProtocolVersion || *version > ProtocolVersion) {
      error = "this host speaks versions " + std::to_string(FirstProtocolVersion) + " to " +
              std::to_string(ProtocolVersion) + " of the protocol, not " + quoted(words[1]);
      return std::nullopt;
    }
    parsed.kind = HandshakeLine::Kind::Version;
    parsed.version = *version;
    return parsed;
  }
  if (!words.empty() && words[0] == OptionWord) {
    if (auto option = parseOptionDeclaration(words, error)) {
      parsed.kind = HandshakeLine::Kind::Option;
      parsed.option = std::move(*option);
      return parsed;
    }
    // parseOptionDeclaration sets `error` on each of its failures, so this adds the offending line
    // to a reason that is already there.
    error += ": " + quoted(line);
    return std::nullopt;
  }
  if (words.size() == 1 && words[0] == ReadyLine) {
    parsed.kind = HandshakeLine::Kind::Ready;
    return parsed;
  }
  error =
      "expected 'name', 'author', 'points', 'protocol', 'option' or 'ready' in the "
      "handshake, not " +
      quoted(line);
  return std::nullopt;
}

// Returns nullopt when the value fits, otherwise a phrase without a subject, such as "wants true
// or false, not 'yes'", for the caller to put after the option's name. It serves declared defaults
// as well, so a default obeys the same rules as a value set later.
std::optional<std::string> checkSetting(const OptionDeclaration& option, std::string_view value) {
  const std::string shown = quoted(value);
  switch (option.type) {
    case OptionDeclaration::Type::Number: {
      const auto number = parseNumber<long long>(value, INT64_MAX);
      if (!number || *number < option.low || *number > option.high) {
        return "wants a whole number from " + std::to_string(option.low) + " to " +
               std::to_string(option.high) + ", not " + shown;
      }
      return std::nullopt;
    }
    case OptionDeclaration::Type::Flag:
      if (value != "true" && value != "false") {
        return "wants true or false, not " + shown;
      }
      return std::nullopt;
    case OptionDeclaration::Type::Choice:
      // The match is exact, upper and lower case included.
      if (std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
        std::string list;
        for (const std::string& choice : option.choices) {
          list += (list.empty() ? "" : ", ") + choice;
        }
        return "wants one of " + list + ", not " + shown;
      }
      return std::nullopt;
    case OptionDeclaration::Type::Text:
      if (value.empty() || value.size() > MaxNameLength || !printable(value) ||
          value.find_first_of(" \t") != std::string_view::npos) {
        return "wants one word of 1 to " + std::to_string(MaxNameLength) +
               " printable characters, not " + shown;
      }
      return std::nullopt;
  }
  // Reached only if `type` holds none of the four kinds; each case above returns by itself.
  return std::nullopt;
}

std::string nameLine(std::string_view name) {
  return std::string(NameWord) + " " + std::string(name);
}

std::string authorLine(std::string_view author) {
  return std::string(AuthorWord) + " " + std::string(author);
}

std::string versionLine(int version) {
  return std::string(HelloWord) + " " + std::to_string(version);
}

std::string pointsLine(PointStyle style) {
  return std::string(PointsWord) + " " +
         std::string(style == PointStyle::Names ? NamesStyle : NumbersStyle);
}

// As in quickMoveRequest, false leaves the output untouched and only sends the line on to the
// slower parser. "play 3 7" gives from 3 and to 7; a further word fails the done() test.
bool quickAnswer(std::string_view line, PointStyle style, Answer& answer) {
  PlainWords words(line);
  if (words.next() != PlayWord) {
    return false;
  }
  const auto from = quickByte(words.next(), style);
  const auto to = quickByte(words.next(), style);
  if (!from || !to || !words.done()) {
    return false;
  }
  answer = Answer{*from, *to};
  return true;
}

std::optional<Answer> parseAnswer(std::string_view line, PointStyle style, std::string& error) {
  Answer answer;
  if (quickAnswer(line, style, answer)) {
    return answer;
  }
  return parseAnswerWords(line, style, error);
}

// Checks the form and the byte range only; whether the move is legal on the board is not looked at
// here.
std::optional<Answer> parseAnswerWords(std::string_view line, PointStyle style,
                                       std::string& error) {
  const Words words(line);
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

// Appends without clearing `out` and without a line end, so a caller can build the whole output in
// one buffer.
void appendAnswerLine(std::string& out, std::uint8_t from, std::uint8_t to, PointStyle style) {
  out.append(PlayWord);
  out += ' ';
  appendByte(out, from, style);
  out += ' ';
  appendByte(out, to, style);
}

std::string answerLine(std::uint8_t from, std::uint8_t to, PointStyle style) {
  std::string line;
  appendAnswerLine(line, from, to, style);
  return line;
}

}  // namespace mill::external
