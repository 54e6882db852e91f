// A game as the people watching it see it beside the board: who plays each side, the moves
// in point names, how it ended, and, where the solver's tables know them, what each
// position is worth and which moves threw away a result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/roster.h"
#include "rules/referee.h"

namespace mill {

// What a position is worth with best play from both sides.
struct PositionValue {
  // The side (1 or 2) that wins, or 0 for a draw.
  int winningSide = 0;
  // For a win: how many moves, both sides' counted, until the winner's mill.
  int moves = 0;
  friend bool operator==(const PositionValue&, const PositionValue&) = default;
};

// The value of the position on `board` when move `moveNo` is to be played next, or nullopt
// where no table knows it. An empty lookup knows nothing.
using ValueLookup =
    std::function<std::optional<PositionValue>(const Board& board, std::int16_t moveNo)>;

struct NotedMove {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  Verdict verdict = Verdict::Accepted;
  // "d6" for a placement, "d6-d5" for a slide; a byte off the board as "#" and its value.
  std::string text;
  // A move after which the side that made it no longer gets what it had before it: a lost
  // win or draw.
  bool blunder = false;
  // A move of the opening the run started the game with, which no player chose.
  bool opening = false;
};

class GameNotes {
 public:
  GameNotes() = default;
  // A game between the teams on side 1 and side 2, named from the roster.
  GameNotes(int firstTeam, int secondTeam, const Roster& roster, ValueLookup values = {});

  // The next move as the referee judged it, and the board after it.
  void add(std::uint8_t from, std::uint8_t to, Verdict verdict, const Board& after);
  // The game's first `moves` moves were the run's opening: none of them is a player's
  // blunder.
  void markOpening(int moves);
  // How the game ended.
  void end(const GameResult& result);

  int team(int side) const { return teams_[static_cast<std::size_t>(side)]; }
  const std::string& name(int side) const { return names_[static_cast<std::size_t>(side)]; }
  const std::vector<NotedMove>& moves() const { return moves_; }
  // The value once `played` moves are on the board, where it is known.
  std::optional<PositionValue> value(int played) const;
  // Whether any position of the game has a value: the tables are there.
  bool valued() const;
  // How the game ended, in words; empty while it is played.
  const std::string& ending() const { return ending_; }

  // The value in words: "team3 wins in 5", "draw".
  std::string valueText(const PositionValue& value) const;

 private:
  void addValue(const Board& board);

  std::array<int, 3> teams_{};
  std::array<std::string, 3> names_{};
  ValueLookup values_;
  std::vector<NotedMove> moves_;
  // Index = moves played.
  std::vector<std::optional<PositionValue>> positionValues_;
  std::string ending_;
};

// A move in point names, as the record shows it.
std::string moveName(std::int16_t moveNo, std::uint8_t from, std::uint8_t to);

}  // namespace mill
