// A game record as text: the record line and the readable record of each game. A run writes
// both for millions of games, so the text is put together from pieces made once (every
// answer's numbers, every PGN word, the tags of each team) and stored straight into the
// caller's buffer, which has room for the longest game.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/game_record.h"

namespace mill {

class RecordText {
 public:
  RecordText();

  // The most bytes that writeLine and writePgn need at `at`, for a game judged or not: its
  // text and what is stored past the text's end as it is made. The readable record's room
  // is that of the teams' names now, and so are its tags: make and ask once the players in
  // other programs are named (see nameTeams).
  std::size_t lineRoom(bool judged) const;
  std::size_t pgnRoom(bool judged) const;

  // The record line (see recordLine), from `at`, which has room for it; returns its end. A
  // judged game has at most one value change a move.
  char* writeLine(char* at, const GameRecord& record);
  // The readable record (see pgnGame), the same way.
  char* writePgn(char* at, const GameRecord& record);

 private:
  // Teams 0 to the perfect player's, whose tags are kept.
  static constexpr int TaggedTeams = std::max(PerfectTeam, LastRecordedTeam) + 1;

  // A tag stored whole, as one piece; `size` is 0 until it is made, and TooLong for a tag
  // that does not fit.
  struct Tag {
    static constexpr std::uint8_t TooLong = 0xff;
    std::array<char, 63> text;
    std::uint8_t size = 0;
  };
  using Tags = std::array<Tag, TaggedTeams>;

  char* matchNumber(char* at, std::uint64_t match);
  char* teamTag(char* at, Tags& kept, std::string_view tag, int team);

  // "[White "3 team3"]\n", "[First "3 team3"]\n" and so on for each team, made when first
  // used.
  Tags whiteTags_;
  Tags blackTags_;
  Tags firstTags_;
  Tags secondTags_;
  // The digits of the last match written: both texts of both its games start with them.
  std::uint64_t numbered_ = 0;
  std::array<char, 24> digits_{};
  std::size_t digitCount_ = 0;
};

// The game as one line of JSON, newline included:
// {"match": 12, "game": 1, "first": 3, "second": 5, "moves": [[12,0],...], "winner": 3,
//  "end": "mill"} with "foul" or "stalled" after "end" when the game ended that way, and
//  "opening", the count of the first moves that were the opening, when there was one;
//  "times", the microseconds of each answer, when they were measured; and
// for a judged game "startValue" and "valueChanges" ([[move, before, after], ...]) last,
// the values as valueCode writes them.
std::string recordLine(const GameRecord& record);

// The game as a readable record: tags, the numbered move list with placements as "d6" and
// slides as "d6-d5", the result and how the game ended, then an empty line. A game from an
// opening has the count of its opening moves in an OpeningMoves tag; a game whose times were
// measured has each move's time in a comment behind it, {[%emt 0:00:00.012]}.
std::string pgnGame(const GameRecord& record);

// One game's text appended to a string, for the occasional game (a resume's check, a merge).
void appendRecordLine(std::string& text, const GameRecord& record);
void appendPgnGame(std::string& text, const GameRecord& record);

}  // namespace mill
