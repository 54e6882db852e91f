/*
 * Reads a stored game record back from its text line and converts game values to and from signed
 * codes. parseRecordLine tries a strict scanner over the line's own characters first and falls
 * back to a full JSON reader when that one refuses. Both readers load the answers before the
 * opening and the analysis, because those are bounded by the record's moveCount. Both finish by
 * deriving the winning side from the ending and refusing a record whose stated winner disagrees. A
 * failure at any step gives nullopt, so a half-filled record does not reach the caller.
 */
#include "records/game_record.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "records/json.h"

namespace mill {

// A record line names the winning team only; the side follows from how the game ended and
// who moved last.
int sideOfEnd(const GameRecord& record) {
  const int lastMover = sideOfMove(record.moveCount);
  switch (record.end) {
    case GameEnd::Mill:
      return lastMover;
    case GameEnd::Foul:
      // Sides are 1 and 2, so subtracting from 3 gives the other one: the side that committed the
      // foul on the last move loses.
      return 3 - lastMover;
    case GameEnd::Forfeit:
      // The side asked for the move after the last answer gave none.
      return lastMover;
    // Limit and Stopped have no winning side, which makes the readers below demand a winner of 0
    // for them.
    default:
      return 0;
  }
}

namespace {

// The integer test accepts signed and unsigned numbers alike, so the negative codes of losses
// pass, while a number with a fraction part such as 3.0 does not.
std::optional<Value> valueMember(const Json& value) {
  if (!value.is_number_integer()) {
    return std::nullopt;
  }
  return valueFromCode(value.get<std::int64_t>());
}

// The analysis of a record line (not judged when the line has none), or nullopt when what it
// has is not one.
std::optional<GameAnalysis> parseAnalysis(const Json& object, int moveCount) {
  const auto start = object.find("startValue");
  const auto changes = object.find("valueChanges");
  if (start == object.end() && changes == object.end()) {
    return GameAnalysis{};
  }
  // The two members belong together: with neither the game counts as not judged, and with just one
  // of them the whole record is refused.
  if (start == object.end() || changes == object.end() || !changes->is_array()) {
    return std::nullopt;
  }
  GameAnalysis analysis;
  analysis.judged = true;
  const auto startValue = valueMember(*start);
  if (!startValue) {
    return std::nullopt;
  }
  analysis.start = *startValue;
  // Starting from 0 makes the first change need move 1 or later; after that the numbers must
  // strictly rise. Changes for moves 3 and 7 are accepted in a game of 7 moves, but 3 followed by
  // 3, or a change for move 8, is refused.
  int lastMove = 0;
  for (const Json& change : *changes) {
    if (!change.is_array() || change.size() != 3 || !change[0].is_number_unsigned()) {
      return std::nullopt;
    }
    const auto moveNo = change[0].get<std::uint64_t>();
    const auto before = valueMember(change[1]);
    const auto after = valueMember(change[2]);
    // The comparison is made in 64 bits, before the cast to int, so a huge move number is refused
    // instead of being cut down to a plausible one.
    if (moveNo <= static_cast<std::uint64_t>(lastMove) ||
        moveNo > static_cast<std::uint64_t>(moveCount) || !before || !after) {
      return std::nullopt;
    }
    lastMove = static_cast<int>(moveNo);
    analysis.changes.push_back({lastMove, *before, *after});
  }
  return analysis;
}

}  // namespace

// The inverse of valueFromCode: a win in 5 plies becomes 5 and a loss in 4 becomes -4. Every draw
// becomes 0, so a ply count held by a draw is not kept.
int valueCode(Value value) {
  switch (value.outcome) {
    case Outcome::Win:
      return value.plies;
    case Outcome::Loss:
      return -value.plies;
    case Outcome::Draw:
      break;
  }
  return 0;
}

std::optional<Value> valueFromCode(std::int64_t code) {
  // Longer than any game: a value off this scale is not one the tables give.
  constexpr std::int64_t Longest = MoveLimit + 1;
  // Checked before the sign is dropped, so that neither the negation nor the narrowing to int
  // below can overflow.
  if (code > Longest || code < -Longest) {
    return std::nullopt;
  }
  const int plies = static_cast<int>(code < 0 ? -code : code);
  if (code == 0) {
    return Value{};
  }
  return Value{code > 0 ? Outcome::Win : Outcome::Loss, plies};
}

void GameRecord::addAnswer(std::uint8_t from, std::uint8_t to) {
  // Answers past MoveLimit are dropped without a signal, which keeps moveCount within the arrays.
  // Both readers therefore test the length themselves, since a record that is too long must be
  // refused and not shortened.
  if (moveCount < MoveLimit) {
    answers[static_cast<std::size_t>(moveCount++)] = {from, to};
  }
}

int winningSide(const GameRecord& record) {
  return record.winnerSide;
}

namespace {

// One malformed pair refuses the whole list. The length is not limited here: parseRecordJson
// checks it beforehand, and callers of parseAnswerList get a list of whatever size was written.
std::optional<std::vector<Answer>> answersFromJson(const Json& moves) {
  if (!moves.is_array()) {
    return std::nullopt;
  }
  constexpr std::uint64_t LargestByte = 255;
  const auto byte = [](const Json& value) -> std::optional<std::uint8_t> {
    // The type is tested before the value is fetched, and the size before it is narrowed, so 256
    // is refused and does not turn into 0.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > LargestByte) {
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(value.get<std::uint64_t>());
  };
  std::vector<Answer> answers;
  answers.reserve(moves.size());
  for (const Json& move : moves) {
    if (!move.is_array() || move.size() != 2) {
      return std::nullopt;
    }
    const auto from = byte(move[0]);
    const auto to = byte(move[1]);
    if (!from || !to) {
      return std::nullopt;
    }
    answers.push_back({*from, *to});
  }
  return answers;
}

}  // namespace

std::optional<std::vector<Answer>> parseAnswerList(std::string_view text) {
  // An empty list is a valid answer list and gives an empty vector; nullopt is kept for text that
  // cannot be read.
  const std::optional<Json> list = parseJson(text);
  return list ? answersFromJson(*list) : std::nullopt;
}

namespace {

// Reads a line in the form recordLine writes it, and nothing else: every word, space and
// number where recordLine puts it. Anything that is not in that form, even when it is the
// same record in other JSON, is left to the general reader.
class WrittenForm {
 public:
  // Only pointers into the line are kept, so its characters must outlive this object and the views
  // that name() hands out.
  explicit WrittenForm(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

  // Moves forward only on a full match. A failed call leaves the position alone, which is what
  // lets callers use it to probe for an optional member or a closing bracket. The length test must
  // come first, as it keeps the comparison inside the line.
  bool word(std::string_view text) {
    if (static_cast<std::size_t>(end_ - at_) < text.size() ||
        std::memcmp(at_, text.data(), text.size()) != 0) {
      return false;
    }
    at_ += text.size();
    return true;
  }
  bool peek(char character) const { return at_ != end_ && *at_ == character; }
  // A whole number as JSON writes it (no leading zero) up to `high`.
  bool natural(std::uint64_t& value, std::uint64_t high) {
    // A 0 may stand alone but not before another digit: "0," passes and "07" is refused, as in
    // JSON.
    if (at_ == end_ || *at_ < '0' || *at_ > '9' ||
        (*at_ == '0' && at_ + 1 != end_ && at_[1] >= '0' && at_[1] <= '9')) {
      return false;
    }
    // A number too big for 64 bits comes back as an error, not as a wrapped value. The position
    // moves only after the limit has been checked as well.
    const auto [stop, error] = std::from_chars(at_, end_, value);
    if (error != std::errc{} || value > high) {
      return false;
    }
    at_ = stop;
    return true;
  }
  template <typename Number>
  bool natural(Number& value, std::uint64_t low, std::uint64_t high) {
    // Reads into 64 bits first and narrows only once the range holds; 300 read for a byte is
    // refused instead of becoming 44. A number below `low` has already been consumed when this
    // returns false, so the caller must give up the line, as the callers here do.
    std::uint64_t read = 0;
    if (!natural(read, high) || read < low) {
      return false;
    }
    value = static_cast<Number>(read);
    return true;
  }
  // A value's code, with a sign when it is below 0 ("-0" is not written).
  bool value(Value& value) {
    // The sign is taken off separately because natural() reads digits only: for "-7" it yields 7,
    // which goes to valueFromCode as -7, a loss in 7 plies.
    const bool negative = word("-");
    std::uint64_t plies = 0;
    if (!natural(plies, MoveLimit + 1) || (negative && plies == 0)) {
      return false;
    }
    const auto read = valueFromCode(negative ? -static_cast<std::int64_t>(plies)
                                             : static_cast<std::int64_t>(plies));
    if (!read) {
      return false;
    }
    value = *read;
    return true;
  }
  // A quoted name without escapes.
  bool name(std::string_view& text) {
    if (!word("\"")) {
      return false;
    }
    const char* start = at_;
    // An escape or control character ends the attempt, because the result is a view of the raw
    // characters and could not hold a decoded text. If the closing quote is missing, the loop
    // stops at the end of the line and the final word() fails.
    while (at_ != end_ && *at_ != '"') {
      if (*at_ == '\\' || static_cast<unsigned char>(*at_) < 0x20) {
        return false;
      }
      ++at_;
    }
    text = std::string_view(start, static_cast<std::size_t>(at_ - start));
    return word("\"");
  }
  bool atEnd() const { return at_ == end_; }

 private:
  const char* at_;
  const char* end_;
};

bool readWrittenAnswers(WrittenForm& form, GameRecord& record) {
  if (!form.word("[")) {
    return false;
  }
  // The empty list needs its own exit, since the loop below expects at least one pair.
  if (form.word("]")) {
    return true;
  }
  do {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    // The limit is tested before another pair is read, because addAnswer would drop the extra one
    // silently and the line would pass as a shorter game.
    if (record.moveCount == MoveLimit || !form.word("[") || !form.natural(from, 0, 255) ||
        !form.word(",") || !form.natural(to, 0, 255) || !form.word("]")) {
      return false;
    }
    record.addAnswer(from, to);
  } while (form.word(","));
  return form.word("]");
}

// Expects the "startValue" key to have been consumed already and moveCount to be final. On failure
// the record is left partly filled, and the caller discards it.
bool readWrittenAnalysis(WrittenForm& form, GameRecord& record) {
  GameAnalysis& analysis = record.analysis;
  analysis.judged = true;
  if (!form.value(analysis.start) || !form.word(", \"valueChanges\": [")) {
    return false;
  }
  if (form.word("]")) {
    return true;
  }
  int lastMove = 0;
  do {
    ValueChange change;
    // The lower bound enforces the same rising order as parseAnalysis: after a change at move 4
    // the next must be at 5 or later. Once the last move has been used, the bounds exclude every
    // number.
    if (!form.word("[") || !form.natural(change.moveNo, lastMove + 1, record.moveCount) ||
        !form.word(",") || !form.value(change.before) || !form.word(",") ||
        !form.value(change.after) || !form.word("]")) {
      return false;
    }
    lastMove = change.moveNo;
    analysis.changes.push_back(change);
  } while (form.word(","));
  return form.word("]");
}

// The record of a line in the form recordLine writes, or nullopt for any other line.
std::optional<GameRecord> parseWrittenLine(std::string_view line) {
  WrittenForm form(line);
  GameRecord record;
  std::string_view end;
  // The conditions run left to right and consume the line as they go, so their order is the order
  // of the members in the line.
  if (!form.word("{\"match\": ") || !form.natural(record.match, 1, UINT64_MAX) ||
      !form.word(", \"game\": ") || !form.natural(record.game, 1, GamesPerMatch) ||
      !form.word(", \"first\": ") || !form.natural(record.first, FirstTeam, PerfectTeam) ||
      !form.word(", \"second\": ") || !form.natural(record.second, FirstTeam, PerfectTeam) ||
      !form.word(", \"moves\": ") || !readWrittenAnswers(form, record) ||
      !form.word(", \"winner\": ") || !form.natural(record.winner, 0, PerfectTeam) ||
      !form.word(", \"end\": ") || !form.name(end)) {
    return std::nullopt;
  }
  const std::optional<GameEnd> ending = endFromName(end);
  if (!ending) {
    return std::nullopt;
  }
  record.end = *ending;
  std::string_view detail;
  // The ending decides which member has to come next: the foul, the failure or the stalled team.
  // For other endings none is read, and one that is there anyway makes the closing brace test
  // fail.
  if (record.end == GameEnd::Foul) {
    const auto kind =
        form.word(", \"foul\": ") && form.name(detail) ? foulFromName(detail) : std::nullopt;
    if (!kind) {
      return std::nullopt;
    }
    record.foul = *kind;
  } else if (record.end == GameEnd::Forfeit) {
    const auto reason =
        form.word(", \"failure\": ") && form.name(detail) ? failureFromName(detail) : std::nullopt;
    if (!reason) {
      return std::nullopt;
    }
    record.failure = *reason;
  } else if (record.end == GameEnd::Stopped &&
             (!form.word(", \"stalled\": ") || !form.natural(record.stalled, 0, PerfectTeam))) {
    return std::nullopt;
  }
  // If the key is absent, word() consumes nothing and openingMoves keeps its 0. A written 0 is
  // refused, as the range begins at 1.
  if (form.word(", \"opening\": ") && !form.natural(record.openingMoves, 1, record.moveCount)) {
    return std::nullopt;
  }
  if (form.word(", \"startValue\": ") && !readWrittenAnalysis(form, record)) {
    return std::nullopt;
  }
  // A member this reader does not handle, such as "times", stops it here, and the line goes on to
  // the JSON reader.
  if (!form.word("}") || !form.atEnd()) {
    return std::nullopt;
  }
  // The side is derived and the stated winner checked against it: with teams 5 and 7 and a mill
  // closed by side 2, the winner must be 7. When both teams are the same, only winnerSide tells
  // who won.
  record.winnerSide = sideOfEnd(record);
  const int side = record.winnerSide;
  if (record.winner != (side == 1 ? record.first : side == 2 ? record.second : 0)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace

std::optional<GameRecord> parseRecordLine(std::string_view line) {
  // A refusal here means only that the line is not in the exact form, so a broken line is examined
  // twice before it is given up.
  if (std::optional<GameRecord> record = parseWrittenLine(line)) {
    return record;
  }
  return parseRecordJson(line);
}

// Finds members by key, so their order does not matter and unknown ones are ignored. A new member
// has to be read here; the strict reader merely passes such a line on until it learns the member
// too.
std::optional<GameRecord> parseRecordJson(std::string_view line) {
  const std::optional<Json> object = parseJson(line);
  if (!object || !object->is_object()) {
    return std::nullopt;
  }
  // The lower bound varies because the winner and the stalled team may be 0 for no team, while the
  // two players may not.
  const auto team = [&](const char* key, std::uint64_t low) {
    return naturalMember(*object, key, low, PerfectTeam);
  };
  const auto match = naturalMember(*object, "match", 1, UINT64_MAX);
  const auto game = naturalMember(*object, "game", 1, GamesPerMatch);
  const auto first = team("first", FirstTeam);
  const auto second = team("second", FirstTeam);
  const auto winner = team("winner", 0);
  const auto end = object->find("end");
  const auto moves = object->find("moves");
  // The type tests must precede the typed reads below, which throw on a mismatch. With the size
  // limited here, addAnswer keeps every answer and moveCount equals the length of the list.
  if (!match || !game || !first || !second || !winner || end == object->end() ||
      !end->is_string() || moves == object->end() || !moves->is_array() ||
      moves->size() > MoveLimit) {
    return std::nullopt;
  }
  const std::optional<GameEnd> ending = endFromName(end->get_ref<const std::string&>());
  if (!ending) {
    return std::nullopt;
  }
  GameRecord record;
  record.match = *match;
  record.game = static_cast<int>(*game);
  record.first = static_cast<int>(*first);
  record.second = static_cast<int>(*second);
  record.winner = static_cast<int>(*winner);
  record.end = *ending;
  const std::optional<std::vector<Answer>> answers = answersFromJson(*moves);
  if (!answers) {
    return std::nullopt;
  }
  for (const Answer& answer : *answers) {
    record.addAnswer(answer.from, answer.to);
  }
  if (record.end == GameEnd::Foul) {
    const auto foul = object->find("foul");
    if (foul == object->end() || !foul->is_string()) {
      return std::nullopt;
    }
    const std::optional<Verdict> kind = foulFromName(foul->get_ref<const std::string&>());
    if (!kind) {
      return std::nullopt;
    }
    record.foul = *kind;
  }
  if (record.end == GameEnd::Stopped) {
    const auto stalled = team("stalled", 0);
    if (!stalled) {
      return std::nullopt;
    }
    record.stalled = static_cast<int>(*stalled);
  }
  if (record.end == GameEnd::Forfeit) {
    const auto failure = object->find("failure");
    if (failure == object->end() || !failure->is_string()) {
      return std::nullopt;
    }
    const auto reason = failureFromName(failure->get_ref<const std::string&>());
    if (!reason) {
      return std::nullopt;
    }
    record.failure = *reason;
  }
  if (object->contains("opening")) {
    const auto opening =
        naturalMember(*object, "opening", 1, static_cast<std::uint64_t>(record.moveCount));
    if (!opening) {
      return std::nullopt;
    }
    record.openingMoves = static_cast<int>(*opening);
  }
  if (const auto times = object->find("times"); times != object->end()) {
    // Exactly one time per answer is required, which also keeps the index within micros. The timed
    // flag is set only after all of them have been read.
    if (!times->is_array() || times->size() != static_cast<std::size_t>(record.moveCount)) {
      return std::nullopt;
    }
    for (std::size_t k = 0; k < times->size(); ++k) {
      const Json& time = (*times)[k];
      if (!time.is_number_unsigned() || time.get<std::uint64_t>() > UINT32_MAX) {
        return std::nullopt;
      }
      record.micros[k] = static_cast<std::uint32_t>(time.get<std::uint64_t>());
    }
    record.timed = true;
  }
  const auto analysis = parseAnalysis(*object, record.moveCount);
  if (!analysis) {
    return std::nullopt;
  }
  record.analysis = std::move(*analysis);
  record.winnerSide = sideOfEnd(record);
  const int side = record.winnerSide;
  const int expectedWinner = side == 1 ? record.first : side == 2 ? record.second : 0;
  // The same test as in parseWrittenLine; the two must agree, or a record would be accepted or
  // refused depending on its spacing.
  if (record.winner != expectedWinner) {
    return std::nullopt;
  }
  return record;
}

}  // namespace mill
