// The record of one game as a run keeps it: every answer as the referee was handed it,
// who played which side and how the game ended; written as one line of JSON and, for
// people, as a move list with the usual point names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/names.h"
#include "records/teams.h"
#include "rules/board.h"
#include "rules/player.h"
#include "rules/referee.h"
#include "rules/value.h"

namespace mill {

// Games in a match: the host's match is two games with the sides exchanged.
constexpr int GamesPerMatch = 2;

struct Answer {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  friend bool operator==(const Answer&, const Answer&) = default;
};

// A move that changed what the game is worth under perfect play to the side that made it:
// the values for that side before and after the move.
struct ValueChange {
  int moveNo = 0;
  Value before;
  Value after;
  friend bool operator==(const ValueChange&, const ValueChange&) = default;
};

// A game judged against perfect play: the value of the empty board for side 1, and the
// moves that changed the value; every other move kept it. Games of a run without --analyse
// are not judged.
struct GameAnalysis {
  bool judged = false;
  Value start;
  std::vector<ValueChange> changes;
  friend bool operator==(const GameAnalysis&, const GameAnalysis&) = default;
};

// A value as records write it: +n a win on the n-th move from now (this one being the
// first), -n a loss so, 0 a draw.
int valueCode(Value value);
std::optional<Value> valueFromCode(std::int64_t code);

struct GameRecord {
  std::uint64_t match = 0;
  int game = 1;
  // Teams on side 1 and side 2 of this game.
  int first = 0;
  int second = 0;
  int moveCount = 0;
  // The winning team, or 0.
  int winner = 0;
  // The side that won (1 or 2), or 0; tells the sides apart when a team plays itself.
  int winnerSide = 0;
  GameEnd end = GameEnd::Limit;
  // For a foul, the kind the referee found.
  Verdict foul = Verdict::Accepted;
  // For a stopped game, the team whose player did not return (0: stopped from outside).
  int stalled = 0;
  // For a forfeit, why the loser gave no answer.
  Failure failure = Failure::None;
  // Whether each answer's time was measured (a run with players in other programs or a
  // clock).
  bool timed = false;
  // The first answers that were the match's opening, not the players'.
  int openingMoves = 0;
  // answers[k] is the answer judged as move k + 1; a game has at most MoveLimit of them.
  // They come after the counts: most games are short, and all that is read of one then lies
  // in the record's first two cache lines.
  std::array<Answer, MoveLimit> answers{};
  // When timed, the microseconds each answer took, the opening's 0 (at most about 71
  // minutes).
  std::array<std::uint32_t, MoveLimit> micros{};
  GameAnalysis analysis;

  void addAnswer(std::uint8_t from, std::uint8_t to);
  friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

// The side (1 or 2) that won, or 0 for none.
int winningSide(const GameRecord& record);
// The side that won as the game's end and its last move say, or 0: what winnerSide is in a
// record of a game that was played.
int sideOfEnd(const GameRecord& record);

// The answers of a list written as a record's "moves", [[from, to], ...] with bytes 0 to
// 255 (white space allowed); nullopt for anything else.
std::optional<std::vector<Answer>> parseAnswerList(std::string_view text);
// Reads a line written by recordLine (records/record_text.h); nullopt when it is not one (a cut-off
// line too). A line in the very form recordLine writes is read without building its JSON; any other
// is read as JSON by parseRecordJson, so that the same record in other spacing reads the same.
std::optional<GameRecord> parseRecordLine(std::string_view line);
std::optional<GameRecord> parseRecordJson(std::string_view line);

}  // namespace mill
