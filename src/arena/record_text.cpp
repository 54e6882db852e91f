#include "arena/record_text.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "external/external_player.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

// A PGN movetext line is kept within this width.
constexpr std::size_t PgnLineWidth = 79;
// Room for any number written below.
constexpr std::size_t NumberRoom = 24;
// More than the longest text of one game but the teams' names: the match number's 20
// digits, 80 answers of two bytes off the board at most ("#255-#255"), the tags, a stopped
// game's comment, and for a judged game a value at every move ("{loss in 79 -> loss in
// 77}").
constexpr std::size_t GameTextRoom = 8192;

// Builds one game's text in a buffer on the stack, appended to the caller's text at once
// (or in parts, around a name longer than the buffer holds).
class Text {
 public:
  explicit Text(std::string& out) : out_(out) {}
  ~Text() { flush(); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  void put(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(buffer_ + GameTextRoom - at_)) {
      flush();
      out_ += text;
      return;
    }
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void put(char character) { *at_++ = character; }
  void number(std::uint64_t value) { at_ = std::to_chars(at_, at_ + NumberRoom, value).ptr; }
  void signedNumber(int value) { at_ = std::to_chars(at_, at_ + NumberRoom, value).ptr; }
  // A value as the PGN's comments tell it.
  void value(solver::Value value) {
    switch (value.outcome) {
      case solver::Outcome::Win:
        put("win in ");
        break;
      case solver::Outcome::Loss:
        put("loss in ");
        break;
      case solver::Outcome::Draw:
        put("draw");
        return;
    }
    number(static_cast<std::uint64_t>(value.plies));
  }
  // A point's name, or "#" and its value for a byte off the board.
  void point(int value) {
    if (const auto name = pointName(value)) {
      put(*name);
    } else {
      put('#');
      number(static_cast<std::uint64_t>(value));
    }
  }
  char* end() const { return at_; }
  // Hands what the buffer holds to the caller's text.
  void flush() {
    out_.append(buffer_, static_cast<std::size_t>(at_ - buffer_));
    at_ = buffer_;
  }

 private:
  std::string& out_;
  char buffer_[GameTextRoom];
  char* at_ = buffer_;
};

std::string_view resultText(const GameRecord& record) {
  switch (winningSide(record)) {
    case 1:
      return "1-0";
    case 2:
      return "0-1";
    default:
      return "1/2-1/2";
  }
}

// Movetext words joined by spaces and broken into lines no wider than PgnLineWidth: each
// word is written in place behind a space, and the space becomes a line break when the
// word does not fit.
class MoveText {
 public:
  explicit MoveText(Text& text) : text_(text) {}

  // Starts a word; finish it with endWord once written to the text.
  void beginWord() {
    if (lineLength_ > 0) {
      space_ = text_.end();
      text_.put(' ');
    } else {
      space_ = nullptr;
    }
    wordStart_ = text_.end();
  }
  void endWord() {
    const auto length = static_cast<std::size_t>(text_.end() - wordStart_);
    if (space_ != nullptr && lineLength_ + 1 + length > PgnLineWidth) {
      *space_ = '\n';
      lineLength_ = length;
    } else {
      lineLength_ += (space_ != nullptr ? 1 : 0) + length;
    }
  }
  void word(std::string_view word) {
    beginWord();
    text_.put(word);
    endWord();
  }

 private:
  Text& text_;
  std::size_t lineLength_ = 0;
  char* space_ = nullptr;
  char* wordStart_ = nullptr;
};

void addEndComment(Text& text, MoveText& words, const GameRecord& record) {
  words.beginWord();
  switch (record.end) {
    case GameEnd::Mill:
      text.put("{mill}");
      break;
    case GameEnd::Limit:
      text.put("{move limit}");
      break;
    case GameEnd::Foul:
      text.put("{foul: ");
      text.put(foulName(record.foul));
      text.put('}');
      break;
    case GameEnd::Stopped:
      text.put("{stopped: team ");
      text.number(static_cast<std::uint64_t>(record.stalled));
      text.put(" did not answer move ");
      text.number(static_cast<std::uint64_t>(record.moveCount + 1));
      text.put('}');
      break;
    case GameEnd::Forfeit:
      text.put("{forfeit: ");
      text.put(external::failureName(record.failure));
      text.put(" at move ");
      text.number(static_cast<std::uint64_t>(record.moveCount + 1));
      text.put('}');
      break;
  }
  words.endWord();
}

}  // namespace

void appendRecordLine(std::string& line, const GameRecord& record) {
  Text text(line);
  text.put("{\"match\": ");
  text.number(record.match);
  text.put(", \"game\": ");
  text.number(static_cast<std::uint64_t>(record.game));
  text.put(", \"first\": ");
  text.number(static_cast<std::uint64_t>(record.first));
  text.put(", \"second\": ");
  text.number(static_cast<std::uint64_t>(record.second));
  text.put(", \"moves\": [");
  for (int k = 0; k < record.moveCount; ++k) {
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    text.put(k == 0 ? "[" : ",[");
    text.number(answer.from);
    text.put(',');
    text.number(answer.to);
    text.put(']');
  }
  text.put("], \"winner\": ");
  text.number(static_cast<std::uint64_t>(record.winner));
  text.put(", \"end\": \"");
  text.put(endName(record.end));
  text.put('"');
  if (record.end == GameEnd::Foul) {
    text.put(", \"foul\": \"");
    text.put(foulName(record.foul));
    text.put('"');
  }
  if (record.end == GameEnd::Stopped) {
    text.put(", \"stalled\": ");
    text.number(static_cast<std::uint64_t>(record.stalled));
  }
  if (record.end == GameEnd::Forfeit) {
    text.put(", \"failure\": \"");
    text.put(external::failureName(record.failure));
    text.put('"');
  }
  if (record.openingMoves > 0) {
    text.put(", \"opening\": ");
    text.number(static_cast<std::uint64_t>(record.openingMoves));
  }
  if (record.analysis.judged) {
    text.put(", \"startValue\": ");
    text.signedNumber(valueCode(record.analysis.start));
    text.put(", \"valueChanges\": [");
    for (const ValueChange& change : record.analysis.changes) {
      text.put(&change == record.analysis.changes.data() ? "[" : ",[");
      text.number(static_cast<std::uint64_t>(change.moveNo));
      text.put(',');
      text.signedNumber(valueCode(change.before));
      text.put(',');
      text.signedNumber(valueCode(change.after));
      text.put(']');
    }
    text.put(']');
  }
  text.put("}\n");
}

void appendPgnGame(std::string& pgn, const GameRecord& record) {
  Text text(pgn);
  text.put("[Event \"mill-arena\"]\n[Round \"");
  text.number(record.match);
  text.put('.');
  text.number(static_cast<std::uint64_t>(record.game));
  text.put("\"]\n");
  // Each side by its team's number and its name.
  for (const auto& [tag, team] : {std::pair{"First", record.first}, {"Second", record.second}}) {
    text.put('[');
    text.put(tag);
    text.put(" \"");
    text.number(static_cast<std::uint64_t>(team));
    if (const std::string_view name = teamName(team); !name.empty()) {
      text.put(' ');
      text.put(name);
    }
    text.put("\"]\n");
  }
  text.put("[Result \"");
  text.put(resultText(record));
  text.put("\"]\n[Termination \"");
  text.put(endName(record.end));
  text.put("\"]\n");
  if (record.openingMoves > 0) {
    text.put("[OpeningMoves \"");
    text.number(static_cast<std::uint64_t>(record.openingMoves));
    text.put("\"]\n");
  }
  text.put('\n');
  // The movetext always fits the buffer, which its line breaks are made in.
  text.flush();
  MoveText words(text);
  const ValueChange* change = nullptr;
  const ValueChange* lastChange = nullptr;
  if (record.analysis.judged) {
    words.beginWord();
    text.put('{');
    text.value(record.analysis.start);
    text.put(" for the first side}");
    words.endWord();
    change = record.analysis.changes.data();
    lastChange = change + record.analysis.changes.size();
  }
  for (int k = 0; k < record.moveCount; ++k) {
    if (k % 2 == 0) {
      words.beginWord();
      text.number(static_cast<std::uint64_t>(k / 2 + 1));
      text.put('.');
      words.endWord();
    }
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    words.beginWord();
    text.point(answer.from);
    if (!placingPhase(static_cast<std::int16_t>(k + 1))) {
      text.put('-');
      text.point(answer.to);
    }
    words.endWord();
    if (change != lastChange && change->moveNo == k + 1) {
      words.beginWord();
      text.put('{');
      text.value(change->before);
      text.put(" -> ");
      text.value(change->after);
      text.put('}');
      words.endWord();
      ++change;
    }
  }
  addEndComment(text, words, record);
  words.word(resultText(record));
  text.put("\n\n");
}

}  // namespace mill::arena
