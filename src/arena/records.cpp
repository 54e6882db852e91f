/*
 * Writes finished games as text in two forms and reads one of them back. recordLine puts a game
 * into one line of JSON, parseRecordLine turns such a line into a record again, and pgnGame makes
 * a readable text that has no reader here. The names of endings and fouls stand in constant tables
 * that are searched in both directions, so the writer and the parser agree on them. A line does
 * not carry the winning side: the parser works it out from the ending and the number of moves,
 * then refuses a line whose winner disagrees.
 */
#include "arena/records.h"

#include <charconv>
#include <cstdint>

#include "arena/json.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

struct Named {
  GameEnd end;
  std::string_view name;
};
constexpr std::array<Named, 4> EndNames{{
    {GameEnd::Mill, "mill"},
    {GameEnd::Foul, "foul"},
    {GameEnd::Limit, "limit"},
    {GameEnd::Stopped, "stopped"},
}};

struct NamedFoul {
  Verdict foul;
  std::string_view name;
};
// In the order of the referee's table of fouls.
constexpr std::array<NamedFoul, 6> FoulNames{{
    {Verdict::FromOutOfRange, "from-off-board"},
    {Verdict::ToOutOfRange, "to-off-board"},
    {Verdict::PlacedOnStone, "placed-on-stone"},
    {Verdict::NotOwnStone, "not-own-stone"},
    {Verdict::TargetOccupied, "target-occupied"},
    {Verdict::NotAdjacent, "not-adjacent"},
}};

// Files a to g from the left, ranks 1 to 7 from the bottom; each ring in its own order
// (top-left corner, down the left side, along the bottom, up the right, back along the top).
// clang-format off
constexpr std::array<std::string_view, PointCount> PointNames{
    "a7", "a4", "a1", "d1", "g1", "g4", "g7", "d7",
    "b6", "b4", "b2", "d2", "f2", "f4", "f6", "d6",
    "c5", "c4", "c3", "d3", "e3", "e4", "e5", "d5",
};
// clang-format on

// A PGN movetext line is kept within this width.
constexpr std::size_t PgnLineWidth = 79;

// The largest 64-bit value has 20 digits, so the buffer cannot be too small and the error code
// needs no check. to_chars writes no closing zero, which is why the length comes from result.ptr.
void appendNumber(std::string& text, std::uint64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  text.append(digits, result.ptr);
}

// A byte as a point name, or "#" and its value when it is off the board.
std::string pointText(int point) {
  if (const auto name = pointName(point)) {
    return std::string(*name);
  }
  std::string text = "#";
  text += std::to_string(point);
  return text;
}

// `index` counts from 0, while placingPhase takes move numbers from 1. A placing move shows its
// `from` byte alone, as in "a7"; a later one joins both points, as in "a7-a4".
std::string moveText(const GameRecord& record, int index) {
  const Answer answer = record.answers[static_cast<std::size_t>(index)];
  const auto moveNo = static_cast<std::int16_t>(index + 1);
  if (placingPhase(moveNo)) {
    return pointText(answer.from);
  }
  return pointText(answer.from) + "-" + pointText(answer.to);
}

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

// A record line names the winning team only; the side follows from how the game ended and
// who moved last.
int sideFromLine(const GameRecord& record) {
  // Side 1 makes the odd moves: after 7 moves it moved last, after 8 side 2 did.
  const int lastMover = record.moveCount % 2 == 1 ? 1 : 2;
  switch (record.end) {
    case GameEnd::Mill:
      return lastMover;
    case GameEnd::Foul:
      // The foul is itself the last recorded answer, so the win goes to the other side: 3 - 1 = 2
      // and 3 - 2 = 1.
      return 3 - lastMover;
    default:
      return 0;
  }
}

std::string endComment(const GameRecord& record) {
  switch (record.end) {
    case GameEnd::Mill:
      return "{mill}";
    case GameEnd::Foul:
      return "{foul: " + std::string(foulName(record.foul)) + "}";
    case GameEnd::Limit:
      return "{move limit}";
    case GameEnd::Stopped:
      // The unanswered move is not in the record, so its number is one past the count: 12 recorded
      // moves give move 13.
      return "{stopped: team " + std::to_string(record.stalled) + " did not answer move " +
             std::to_string(record.moveCount + 1) + "}";
  }
  return {};
}

}  // namespace

// An answer beyond MoveLimit is dropped without a sign to the caller, which keeps the write inside
// the array. A caller that must notice too many moves has to check beforehand, as parseRecordLine
// does.
void GameRecord::addAnswer(std::uint8_t from, std::uint8_t to) {
  if (moveCount < MoveLimit) {
    answers[static_cast<std::size_t>(moveCount++)] = {from, to};
  }
}

int winningSide(const GameRecord& record) {
  return record.winnerSide;
}

// An ending that is not in the table gives an empty name.
std::string_view endName(GameEnd end) {
  for (const Named& named : EndNames) {
    if (named.end == end) {
      return named.name;
    }
  }
  return {};
}

std::optional<GameEnd> endFromName(std::string_view name) {
  for (const Named& named : EndNames) {
    if (named.name == name) {
      return named.end;
    }
  }
  return std::nullopt;
}

// A verdict outside the table gives "none", a word that foulFromName does not accept.
std::string_view foulName(Verdict foul) {
  for (const NamedFoul& named : FoulNames) {
    if (named.foul == foul) {
      return named.name;
    }
  }
  return "none";
}

std::optional<Verdict> foulFromName(std::string_view name) {
  for (const NamedFoul& named : FoulNames) {
    if (named.name == name) {
      return named.foul;
    }
  }
  return std::nullopt;
}

// Takes its order from FoulNames. The indices are written out by hand, so a new foul needs an
// entry in the table and another here. The array is static because the caller gets a reference to
// it.
const std::array<Verdict, FoulKinds>& foulKinds() {
  static constexpr std::array<Verdict, FoulKinds> Kinds{
      FoulNames[0].foul, FoulNames[1].foul, FoulNames[2].foul,
      FoulNames[3].foul, FoulNames[4].foul, FoulNames[5].foul,
  };
  return Kinds;
}

std::optional<std::string_view> pointName(int point) {
  if (point < FirstPoint || point > LastPoint) {
    return std::nullopt;
  }
  // The table starts at 0 and the points at FirstPoint, so FirstPoint itself is "a7".
  return PointNames[static_cast<std::size_t>(point - FirstPoint)];
}

std::string recordLine(const GameRecord& record) {
  std::string line;
  // An estimate that saves regrowing: a move with two-digit points, such as ",[24,17]", takes 8
  // characters, so 50 moves reserve 528. A longer line still fits, since the string grows.
  line.reserve(128 + static_cast<std::size_t>(record.moveCount) * 8);
  line += "{\"match\": ";
  appendNumber(line, record.match);
  line += ", \"game\": ";
  // The int members are cast to unsigned and so must not be negative: -1 would be written as
  // 18446744073709551615.
  appendNumber(line, static_cast<std::uint64_t>(record.game));
  line += ", \"first\": ";
  appendNumber(line, static_cast<std::uint64_t>(record.first));
  line += ", \"second\": ";
  appendNumber(line, static_cast<std::uint64_t>(record.second));
  line += ", \"moves\": [";
  for (int k = 0; k < record.moveCount; ++k) {
    const Answer answer = record.answers[static_cast<std::size_t>(k)];
    line += k == 0 ? "[" : ",[";
    appendNumber(line, answer.from);
    line += ',';
    appendNumber(line, answer.to);
    line += ']';
  }
  line += "], \"winner\": ";
  appendNumber(line, static_cast<std::uint64_t>(record.winner));
  line += ", \"end\": \"";
  line += endName(record.end);
  line += '"';
  // `foul` and `stalled` are written just for the ending they belong to, and the parser demands
  // them in the same two cases.
  if (record.end == GameEnd::Foul) {
    line += ", \"foul\": \"";
    line += foulName(record.foul);
    line += '"';
  }
  if (record.end == GameEnd::Stopped) {
    line += ", \"stalled\": ";
    appendNumber(line, static_cast<std::uint64_t>(record.stalled));
  }
  line += "}\n";
  return line;
}

// Gives a whole record or nothing: a member that is missing, of the wrong type or out of range
// refuses the line. Members it does not look up are ignored.
std::optional<GameRecord> parseRecordLine(std::string_view line) {
  const std::optional<Json> object = parseJson(line);
  if (!object || !object->is_object()) {
    return std::nullopt;
  }
  // `low` is FirstTeam for the two players, but 0 for the winner and the stalled team, where 0
  // stands for no team.
  const auto team = [&](const char* key, std::uint64_t low) {
    return naturalMember(*object, key, low, LastTeam);
  };
  const auto match = naturalMember(*object, "match", 1, UINT64_MAX);
  const auto game = naturalMember(*object, "game", 1, GamesPerMatch);
  const auto first = team("first", FirstTeam);
  const auto second = team("second", FirstTeam);
  const auto winner = team("winner", 0);
  const auto end = object->find("end");
  const auto moves = object->find("moves");
  // The order matters: `end` and `moves` are compared with object->end() before they are
  // dereferenced. The size is checked here because addAnswer would drop the surplus silently and
  // leave a shortened game.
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
  constexpr std::uint64_t LargestByte = 255;
  const auto byte = [](const Json& value) -> std::optional<std::uint8_t> {
    // Negative numbers and fractions are not unsigned in the JSON library, so -1 and 3.5 fail
    // here. The upper bound must be tested before the cast, which would turn 256 into 0.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > LargestByte) {
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(value.get<std::uint64_t>());
  };
  for (const Json& move : *moves) {
    if (!move.is_array() || move.size() != 2) {
      return std::nullopt;
    }
    const auto from = byte(move[0]);
    const auto to = byte(move[1]);
    if (!from || !to) {
      return std::nullopt;
    }
    record.addAnswer(*from, *to);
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
  // Has to follow the loop over the moves, because the side depends on moveCount as well as on the
  // ending. With first 4, second 9, seven moves and a foul, side 1 moved last, side 2 wins, and a
  // line that names any winner but 9 is refused.
  record.winnerSide = sideFromLine(record);
  const int side = record.winnerSide;
  const int expectedWinner = side == 1 ? record.first : side == 2 ? record.second : 0;
  if (record.winner != expectedWinner) {
    return std::nullopt;
  }
  return record;
}

std::string pgnGame(const GameRecord& record) {
  std::string text;
  text += "[Event \"mill-arena\"]\n";
  text += "[Round \"" + std::to_string(record.match) + "." + std::to_string(record.game) + "\"]\n";
  // Each side by its team's number and the name the roster gives it.
  for (const auto& [tag, team] : {std::pair{"First", record.first}, {"Second", record.second}}) {
    const RosterEntry* entry = builtInRoster().find(team);
    text += '[';
    text += tag;
    text += " \"";
    text += std::to_string(team);
    // A team the roster does not know is shown by its number alone.
    if (entry != nullptr) {
      text += ' ';
      text += entry->name;
    }
    text += "\"]\n";
  }
  text += "[Result \"" + std::string(resultText(record)) + "\"]\n";
  text += "[Termination \"" + std::string(endName(record.end)) + "\"]\n\n";
  std::string line;
  const auto addWord = [&](const std::string& word) {
    // The 1 is the space before the word. On a line of 74 characters a word of 4 still fits (79),
    // while one of 5 would make 80 and starts a new line. An empty line takes a word of any
    // length, so no blank line is written ahead of a long one.
    if (!line.empty() && line.size() + 1 + word.size() > PgnLineWidth) {
      text += line + "\n";
      line.clear();
    }
    if (!line.empty()) {
      line += ' ';
    }
    line += word;
  };
  for (int k = 0; k < record.moveCount; ++k) {
    // Two moves share a number: k = 0 and 1 come under "1.", k = 2 and 3 under "2.".
    if (k % 2 == 0) {
      addWord(std::to_string(k / 2 + 1) + ".");
    }
    addWord(moveText(record, k));
  }
  // Passed as one word, so the spaces inside the braces are never used for a line break.
  addWord(endComment(record));
  addWord(std::string(resultText(record)));
  // addWord writes a line out when the next word does not fit, so the last one is still waiting
  // here. The blank line parts this game from the next.
  text += line + "\n\n";
  return text;
}

}  // namespace mill::arena
