#include "records/record_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace mill {

namespace {

// A PGN movetext line is kept within this width.
constexpr std::size_t PgnLineWidth = 79;
// The tags of the standard roster that no game changes: a run has no place, and its games no
// date, so that a seed gives the same text whenever it is played.
constexpr char RosterStart[] = "[Event \"mill-arena\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n";

// A short text stored with one copy of the whole piece: whoever stores one may write up to
// sizeof(Piece) bytes, and moves on by its size.
template <std::size_t Bytes>
struct Piece {
  char text[Bytes - 1]{};
  std::uint8_t size = 0;
};
using Word = Piece<16>;
using Phrase = Piece<64>;
// The most a piece stores past the end of the text.
constexpr std::size_t PieceOverrun = sizeof(Phrase);

template <std::size_t Bytes>
char* put(char* at, const Piece<Bytes>& piece) {
  std::memcpy(at, &piece, sizeof piece);
  return at + piece.size;
}
char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}
char* put(char* at, char character) {
  *at = character;
  return at + 1;
}

// Numbers as the texts write them: whatever the field's type, as an unsigned 64-bit number,
// but for values, which have a sign.
constexpr std::size_t NumberRoom = 20;
constexpr std::size_t SignedRoom = 11;
// "0" to "99", each in two bytes.
constexpr std::array<char, 200> SmallNumbers = [] {
  std::array<char, 200> digits{};
  for (int value = 0; value < 100; ++value) {
    const auto at = static_cast<std::size_t>(2 * value);
    digits[at] = static_cast<char>(value < 10 ? '0' + value : '0' + value / 10);
    digits[at + 1] = static_cast<char>(value < 10 ? 0 : '0' + value % 10);
  }
  return digits;
}();
char* number(char* at, std::uint64_t value) {
  // Most numbers are small: a team, a game, a move.
  if (value < 100) {
    std::memcpy(at, &SmallNumbers[static_cast<std::size_t>(2 * value)], 2);
    return at + (value < 10 ? 1 : 2);
  }
  return std::to_chars(at, at + NumberRoom, value).ptr;
}
char* number(char* at, int value) {
  return number(at, static_cast<std::uint64_t>(value));
}
char* signedNumber(char* at, int value) {
  return std::to_chars(at, at + SignedRoom, value).ptr;
}

// Texts of one kind made by one writer, as pieces.
template <typename Made, typename Write>
Made piece(Write write) {
  Made made;
  char text[256];
  const std::size_t size = static_cast<std::size_t>(write(text) - text);
  if (size > sizeof made.text) {
    throw std::length_error("a piece of a game's text does not fit its kind");
  }
  std::memcpy(made.text, text, size);
  made.size = static_cast<std::uint8_t>(size);
  return made;
}

// A point's name, or "#" and its value for a byte off the board.
char* pointText(char* at, int value) {
  if (const auto name = pointName(value)) {
    return put(at, *name);
  }
  return number(put(at, '#'), value);
}
// One answer in the record line's moves, behind a comma: ",[12,0]".
char* answerText(char* at, Answer answer) {
  at = number(put(at, ",["), answer.from);
  at = number(put(at, ','), answer.to);
  return put(at, ']');
}
// A slide in the PGN: "d6-d5".
char* slideText(char* at, Answer answer) {
  return pointText(put(pointText(at, answer.from), '-'), answer.to);
}
std::string_view resultText(int winningSide) {
  switch (winningSide) {
    case 1:
      return "1-0";
    case 2:
      return "0-1";
    default:
      return "1/2-1/2";
  }
}
// A value as the PGN's comments tell it.
char* valueText(char* at, Value value) {
  switch (value.outcome) {
    case Outcome::Win:
      at = put(at, "win in ");
      break;
    case Outcome::Loss:
      at = put(at, "loss in ");
      break;
    case Outcome::Draw:
      return put(at, "draw");
  }
  return number(at, value.plies);
}
constexpr std::size_t ValueRoom = std::string_view("loss in ").size() + NumberRoom;

// How a game ended in the record line, from its "end" to what follows from the kind of end
// (a stopped game's team that did not answer excepted): `detail` is the foul or the failure.
char* endText(char* at, GameEnd end, int detail) {
  at = put(put(put(at, ", \"end\": \""), endName(end)), '"');
  if (end == GameEnd::Foul) {
    at = put(put(put(at, ", \"foul\": \""), foulName(static_cast<Verdict>(detail))), '"');
  } else if (end == GameEnd::Forfeit) {
    at = put(at, ", \"failure\": \"");
    at = put(put(at, failureName(static_cast<Failure>(detail))), '"');
  } else if (end == GameEnd::Stopped) {
    at = put(at, ", \"stalled\": ");
  }
  return at;
}
// How a game ended, as the PGN's last comment tells it (a stopped game's and a forfeit's
// move excepted).
char* endComment(char* at, GameEnd end, int detail) {
  switch (end) {
    case GameEnd::Mill:
      return put(at, "{mill}");
    case GameEnd::Limit:
      return put(at, "{move limit}");
    case GameEnd::Foul:
      return put(put(put(at, "{foul: "), foulName(static_cast<Verdict>(detail))), '}');
    case GameEnd::Stopped:
      return put(at, "{stopped: team ");
    case GameEnd::Forfeit:
      at = put(at, "{forfeit: ");
      return put(put(at, failureName(static_cast<Failure>(detail))), " at move ");
  }
  return at;
}
char* resultTag(char* at, int winningSide) {
  return put(put(put(at, "[Result \""), resultText(winningSide)), "\"]\n");
}
char* terminationTag(char* at, GameEnd end) {
  return put(put(put(at, "[Termination \""), endName(end)), "\"]\n");
}

// What a piece is made for: answers and slides between bytes up to the last point (the
// bytes a player answers nearly always), move numbers up to the move limit's, every way of
// ending.
constexpr int TabledBytes = LastPoint + 1;
// Each of them named in two characters: "a7", "#0".
constexpr std::size_t PointSize = 2;
// Every way of ending, every foul or failure it may tell of (with none), every winning side
// (with none).
constexpr int Ends = 5;
constexpr int EndDetails = 8;
constexpr int Sides = 3;
static_assert(static_cast<int>(GameEnd::Forfeit) < Ends && FoulKinds < EndDetails &&
              FailureKinds < EndDetails);

struct Pieces {
  std::array<Word, TabledBytes * TabledBytes> answers;
  std::array<Word, TabledBytes * TabledBytes> slides;
  std::array<Word, TabledBytes> points;
  // "12." for move pair 12.
  std::array<Word, MoveLimit / 2 + 2> moveNumbers;
  std::array<Phrase, Ends * EndDetails> endTexts;
  std::array<Phrase, Ends * EndDetails> endComments;
  std::array<Phrase, Sides> resultTags;
  std::array<Phrase, Ends> terminationTags;
  std::array<Word, Sides> results;

  Pieces() {
    for (int from = 0; from < TabledBytes; ++from) {
      for (int to = 0; to < TabledBytes; ++to) {
        const Answer answer{static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to)};
        const auto index = static_cast<std::size_t>(from * TabledBytes + to);
        answers[index] = piece<Word>([&](char* at) { return answerText(at, answer); });
        slides[index] = piece<Word>([&](char* at) { return slideText(at, answer); });
      }
      points[static_cast<std::size_t>(from)] =
          piece<Word>([&](char* at) { return pointText(at, from); });
      if (points[static_cast<std::size_t>(from)].size != PointSize) {
        throw std::logic_error("a point's name is not as long as the others");
      }
    }
    for (std::size_t pair = 1; pair < moveNumbers.size(); ++pair) {
      moveNumbers[pair] = piece<Word>([&](char* at) { return put(number(at, pair), '.'); });
    }
    for (int end = 0; end < Ends; ++end) {
      for (int detail = 0; detail < EndDetails; ++detail) {
        const auto index = static_cast<std::size_t>(end * EndDetails + detail);
        const auto ended = static_cast<GameEnd>(end);
        endTexts[index] = piece<Phrase>([&](char* at) { return endText(at, ended, detail); });
        endComments[index] = piece<Phrase>([&](char* at) { return endComment(at, ended, detail); });
      }
      terminationTags[static_cast<std::size_t>(end)] =
          piece<Phrase>([&](char* at) { return terminationTag(at, static_cast<GameEnd>(end)); });
    }
    for (int side = 0; side < Sides; ++side) {
      results[static_cast<std::size_t>(side)] =
          piece<Word>([&](char* at) { return put(at, resultText(side)); });
      resultTags[static_cast<std::size_t>(side)] =
          piece<Phrase>([&](char* at) { return resultTag(at, side); });
    }
  }
};

const Pieces& pieces() {
  static const Pieces made;
  return made;
}

// The detail of how a game ended that its pieces tell: the foul or the failure.
int endDetail(const GameRecord& record) {
  switch (record.end) {
    case GameEnd::Foul:
      return static_cast<int>(record.foul);
    case GameEnd::Forfeit:
      return static_cast<int>(record.failure);
    default:
      return 0;
  }
}
std::size_t endIndex(const GameRecord& record) {
  return static_cast<std::size_t>(static_cast<int>(record.end) * EndDetails + endDetail(record));
}
int sideIndex(const GameRecord& record) {
  const int side = winningSide(record);
  return side == 1 || side == 2 ? side : 0;
}

// "[First "3 team3"]\n", or "White", "Black", "Second" so.
char* tagOfTeam(char* at, std::string_view tag, int team) {
  at = number(put(put(put(at, '['), tag), " \""), team);
  if (const std::string_view name = teamName(team); !name.empty()) {
    at = put(put(at, ' '), name);
  }
  return put(at, "\"]\n");
}

// Movetext words joined by spaces and broken into lines no wider than PgnLineWidth: each
// word goes behind the character that separates it from the one before, which is a line
// break when the word does not fit on the line.
class MoveText {
 public:
  explicit MoveText(char* at) : at_(at) {}

  void word(const Word& piece) { word(piece, piece.size); }
  // A piece whose size is known.
  void word(const Word& piece, std::size_t size) {
    separate(size);
    std::memcpy(at_ + 1, &piece, sizeof piece);
    at_ += 1 + size;
  }
  // A word of its own making: written from start(), then ended where it ends.
  char* start() const { return at_ + 1; }
  void end(char* wordEnd) {
    separate(static_cast<std::size_t>(wordEnd - at_ - 1));
    at_ = wordEnd;
  }
  char* at() const { return at_; }

 private:
  void separate(std::size_t size) {
    const bool fits = line_ + 1 + size <= PgnLineWidth;
    *at_ = fits ? ' ' : '\n';
    line_ = fits ? line_ + 1 + size : size;
  }

  char* at_;
  // A full line to begin with: the first word goes behind a line break, which makes the
  // empty line between the tags and the movetext.
  std::size_t line_ = PgnLineWidth;
};

template <std::size_t Size>
constexpr std::size_t textSize(const char (&/*text*/)[Size]) {
  return Size - 1;
}
constexpr std::size_t LongestPhrase = sizeof(Phrase::text);

// The longest texts of one game but the teams' names: every number as long as its type
// writes it, every answer a slide between bytes off the board, and when judged a value
// change at every move. Of the record line: its fixed words and numbers, the answers, the
// ending with what it tells (a phrase and a stopped game's team), the opening.
constexpr std::size_t LineText =
    textSize("{\"match\": , \"game\": , \"first\": , \"second\": , \"moves\": ") + 4 * NumberRoom +
    MoveLimit * textSize(",[255,255]") + textSize("], \"winner\": ") + NumberRoom + LongestPhrase +
    NumberRoom + textSize(", \"opening\": ") + NumberRoom + textSize("}\n");
constexpr std::size_t TimedLineText = textSize(", \"times\": []") + MoveLimit * (NumberRoom + 1);
constexpr std::size_t TimedPgnText = MoveLimit * textSize(" {[%emt 99:99:99.999]}");
constexpr std::size_t JudgedLineText =
    textSize(", \"startValue\": , \"valueChanges\": []") + SignedRoom +
    MoveLimit * (textSize(",[,,]") + NumberRoom + 2 * SignedRoom);
// Of the PGN: the tags (a phrase each for the result and how the game ended), a move number
// every other move and the moves, each behind its separator, the last comment (a phrase
// and a stopped game's numbers), the result and the empty line.
constexpr std::size_t PgnText =
    textSize(RosterStart) + textSize("[Round \".\"]\n") + 2 * NumberRoom +
    textSize("[White \"\"]\n[Black \"\"]\n[First \"\"]\n[Second \"\"]\n") + 4 * NumberRoom +
    2 * LongestPhrase + textSize("[OpeningMoves \"\"]\n") + NumberRoom +
    (MoveLimit / 2) * textSize(" 40.") + MoveLimit * textSize(" #255-#255") + textSize(" ") +
    LongestPhrase + 2 * NumberRoom + textSize(" did not answer move }") + textSize(" 1/2-1/2\n\n");
constexpr std::size_t JudgedPgnText = textSize(" { for the first side}") + ValueRoom +
                                      MoveLimit * (textSize(" { -> }") + 2 * ValueRoom);

// Each side's two tags have its team's name behind a space.
std::size_t pgnRoomWithNames(bool judged, std::size_t longestName) {
  return PgnText + 4 * (1 + longestName) + (judged ? JudgedPgnText : 0) + TimedPgnText +
         PieceOverrun;
}

// A move's time as the PGN's elapsed move time tells it: "{[%emt 0:00:01.234]}".
char* moveTimeComment(char* at, std::uint32_t micros) {
  const std::uint32_t milliseconds = (micros + 500) / 1000;
  const std::uint32_t seconds = milliseconds / 1000;
  const auto twoDigits = [](char* to, std::uint32_t value) {
    to[0] = static_cast<char>('0' + value / 10);
    to[1] = static_cast<char>('0' + value % 10);
    return to + 2;
  };
  at = number(put(at, "{[%emt "), static_cast<std::uint64_t>(seconds / 3600));
  at = twoDigits(put(at, ':'), seconds / 60 % 60);
  at = twoDigits(put(at, ':'), seconds % 60);
  const std::uint32_t rest = milliseconds % 1000;
  at = put(at, '.');
  *at++ = static_cast<char>('0' + rest / 100);
  at = twoDigits(at, rest % 100);
  return put(at, "]}");
}

}  // namespace

RecordText::RecordText() {
  digits_[0] = '0';
  digitCount_ = 1;
}

std::size_t RecordText::lineRoom(bool judged) const {
  return LineText + (judged ? JudgedLineText : 0) + TimedLineText + PieceOverrun;
}

std::size_t RecordText::pgnRoom(bool judged) const {
  std::size_t longestName = 0;
  for (int team = 0; team < TaggedTeams; ++team) {
    longestName = std::max(longestName, teamName(team).size());
  }
  return pgnRoomWithNames(judged, longestName);
}

char* RecordText::matchNumber(char* at, std::uint64_t match) {
  if (match != numbered_) {
    numbered_ = match;
    digitCount_ = static_cast<std::size_t>(number(digits_.data(), match) - digits_.data());
  }
  // Stored whole, as a piece.
  std::memcpy(at, digits_.data(), digits_.size());
  return at + digitCount_;
}

char* RecordText::writeLine(char* at, const GameRecord& record) {
  const Pieces& made = pieces();
  at = matchNumber(put(at, "{\"match\": "), record.match);
  at = number(put(at, ", \"game\": "), record.game);
  at = number(put(at, ", \"first\": "), record.first);
  at = number(put(at, ", \"second\": "), record.second);
  at = put(at, ", \"moves\": ");
  // Each answer behind a comma; the first one's becomes the list's bracket.
  char* const list = at;
  for (int k = 0; k < record.moveCount; ++k) {
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    at =
        answer.from < TabledBytes && answer.to < TabledBytes
            ? put(at, made.answers[static_cast<std::size_t>(answer.from * TabledBytes + answer.to)])
            : answerText(at, answer);
  }
  if (record.moveCount > 0) {
    *list = '[';
  } else {
    at = put(at, '[');
  }
  at = number(put(at, "], \"winner\": "), record.winner);
  const int detail = endDetail(record);
  at = detail < EndDetails ? put(at, made.endTexts[endIndex(record)])
                           : endText(at, record.end, detail);
  if (record.end == GameEnd::Stopped) {
    at = number(at, record.stalled);
  }
  if (record.openingMoves > 0) {
    at = number(put(at, ", \"opening\": "), record.openingMoves);
  }
  if (record.timed) {
    at = put(at, ", \"times\": [");
    for (int k = 0; k < record.moveCount; ++k) {
      at = number(k == 0 ? at : put(at, ','),
                  static_cast<std::uint64_t>(record.micros[static_cast<std::size_t>(k)]));
    }
    at = put(at, ']');
  }
  if (record.analysis.judged) {
    at = signedNumber(put(at, ", \"startValue\": "), valueCode(record.analysis.start));
    at = put(at, ", \"valueChanges\": [");
    for (const ValueChange& change : record.analysis.changes) {
      at = put(at, &change == record.analysis.changes.data() ? "[" : ",[");
      at = number(at, change.moveNo);
      at = signedNumber(put(at, ','), valueCode(change.before));
      at = signedNumber(put(at, ','), valueCode(change.after));
      at = put(at, ']');
    }
    at = put(at, ']');
  }
  return put(at, "}\n");
}

char* RecordText::teamTag(char* at, Tags& kept, std::string_view tag, int team) {
  static_assert(sizeof(Tag) == sizeof(Phrase));
  // Teams beyond those kept have no name, and so take no more room than a number.
  if (team < 0 || team >= TaggedTeams) {
    return tagOfTeam(at, tag, team);
  }
  Tag& made = kept[static_cast<std::size_t>(team)];
  if (made.size == 0) {
    std::string text(tag.size() + NumberRoom + teamName(team).size() + 8, '\0');
    text.resize(static_cast<std::size_t>(tagOfTeam(text.data(), tag, team) - text.data()));
    if (text.size() <= made.text.size()) {
      std::memcpy(made.text.data(), text.data(), text.size());
      made.size = static_cast<std::uint8_t>(text.size());
    } else {
      made.size = Tag::TooLong;
    }
  }
  if (made.size == Tag::TooLong) {
    return tagOfTeam(at, tag, team);
  }
  std::memcpy(at, &made, sizeof made);
  return at + made.size;
}

char* RecordText::writePgn(char* at, const GameRecord& record) {
  const Pieces& made = pieces();
  // The standard roster in its order, side 1 as White, then our own tags.
  at = matchNumber(put(put(at, RosterStart), "[Round \""), record.match);
  at = put(number(put(at, '.'), record.game), "\"]\n");
  at = teamTag(at, whiteTags_, "White", record.first);
  at = teamTag(at, blackTags_, "Black", record.second);
  at = put(at, made.resultTags[static_cast<std::size_t>(sideIndex(record))]);
  at = teamTag(at, firstTags_, "First", record.first);
  at = teamTag(at, secondTags_, "Second", record.second);
  const int detail = endDetail(record);
  at = put(at, made.terminationTags[static_cast<std::size_t>(record.end)]);
  if (record.openingMoves > 0) {
    at = put(number(put(at, "[OpeningMoves \""), record.openingMoves), "\"]\n");
  }
  MoveText words(at);
  const ValueChange* change = nullptr;
  const ValueChange* lastChange = nullptr;
  if (record.analysis.judged) {
    char* comment = valueText(put(words.start(), '{'), record.analysis.start);
    words.end(put(comment, " for the first side}"));
    change = record.analysis.changes.data();
    lastChange = change + record.analysis.changes.size();
  }
  for (int k = 0; k < record.moveCount; ++k) {
    if (k % 2 == 0) {
      words.word(made.moveNumbers[static_cast<std::size_t>(k / 2 + 1)]);
    }
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    if (placingPhase(static_cast<std::int16_t>(k + 1))) {
      if (answer.from < TabledBytes) {
        words.word(made.points[answer.from], PointSize);
      } else {
        words.end(pointText(words.start(), answer.from));
      }
    } else if (answer.from < TabledBytes && answer.to < TabledBytes) {
      words.word(made.slides[static_cast<std::size_t>(answer.from * TabledBytes + answer.to)],
                 2 * PointSize + 1);
    } else {
      words.end(slideText(words.start(), answer));
    }
    if (record.timed && k >= record.openingMoves) {
      words.end(moveTimeComment(words.start(), record.micros[static_cast<std::size_t>(k)]));
    }
    if (change != lastChange && change->moveNo == k + 1) {
      char* comment = valueText(put(words.start(), '{'), change->before);
      words.end(put(valueText(put(comment, " -> "), change->after), '}'));
      ++change;
    }
  }
  char* comment = detail < EndDetails ? put(words.start(), made.endComments[endIndex(record)])
                                      : endComment(words.start(), record.end, detail);
  if (record.end == GameEnd::Stopped) {
    comment = number(comment, record.stalled);
    comment = put(number(put(comment, " did not answer move "), record.moveCount + 1), '}');
  } else if (record.end == GameEnd::Forfeit) {
    comment = put(number(comment, record.moveCount + 1), '}');
  }
  words.end(comment);
  words.word(made.results[static_cast<std::size_t>(sideIndex(record))]);
  return put(words.at(), "\n\n");
}

std::string recordLine(const GameRecord& record) {
  std::string line;
  appendRecordLine(line, record);
  return line;
}

std::string pgnGame(const GameRecord& record) {
  std::string text;
  appendPgnGame(text, record);
  return text;
}

void appendRecordLine(std::string& text, const GameRecord& record) {
  RecordText writer;
  const std::size_t start = text.size();
  text.resize(start + writer.lineRoom(record.analysis.judged));
  text.resize(
      static_cast<std::size_t>(writer.writeLine(text.data() + start, record) - text.data()));
}

void appendPgnGame(std::string& text, const GameRecord& record) {
  RecordText writer;
  const std::size_t start = text.size();
  const std::size_t longestName =
      std::max(teamName(record.first).size(), teamName(record.second).size());
  text.resize(start + pgnRoomWithNames(record.analysis.judged, longestName));
  text.resize(static_cast<std::size_t>(writer.writePgn(text.data() + start, record) - text.data()));
}

}  // namespace mill
