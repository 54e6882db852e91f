// The value of every position under perfect play, and lookups in it: the value of a position
// at its move number and the value of each legal move from it.
//
// How the move limit enters: a game ends on the move that makes a mill or that the side to
// move can only foul, and that move counts while its number is at most the move limit. A
// position at move n whose side to move can force the game to end in its favour on the d-th
// move from now, and no sooner, is won at move n exactly when n + d - 1 <= limit; likewise for
// a loss with the longest resistance. Wins and losses within h moves are the positions that
// the retrograde levels 1..h reach, so one table of plies to the end serves every move
// number of the moving phase: a stored win or loss further away than the moves left is a
// draw. Levels beyond the moves left after the first sliding move are never needed. In the
// placing phase the number of stones fixes the move number, so those tables need none.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rules/board.h"
#include "rules/value.h"
#include "solver/geometry.h"
#include "solver/index.h"

namespace mill::solver {

// Stones on the board before placing move `moveNo`: the side to move's and the other's.
constexpr int ownStonesAt(int moveNo) {
  return (moveNo - 1) / 2;
}
constexpr int oppStonesAt(int moveNo) {
  return moveNo / 2;
}

// The game being solved: stones each side places, and the last move that counts. The real
// game is 9 and 80; smaller games go through the same code.
struct Variant {
  int stones = 9;
  int moveLimit = 80;

  int placingMoves() const { return 2 * stones; }
  // Moves of the sliding phase that can still count.
  int slidingMoves() const { return moveLimit - placingMoves(); }
  friend bool operator==(const Variant&, const Variant&) = default;
};
// Empty when the variant can be solved, else why not.
std::string variantProblem(const Variant& variant);

using mill::Outcome;
using mill::Value;
// The value for the side to move before a move, from the value of the position it leads to.
Value before(Value after);
// Whether `a` is a better value than `b` for the side to move: sooner wins, later losses.
bool better(Value a, Value b);
std::string describe(Value value);

// One byte per value in the tables: 0 draw, 1..127 a win in that many plies, 128 + d - 1 a
// loss in d plies.
std::uint8_t encodeValue(Value value);
Value decodeValue(std::uint8_t code);

struct MoveValue {
  Point from = 0;
  Point to = 0;  // 0 for a placement
  Value value;   // for the side making the move
};

// The stored positions of one placing move: only those where neither side can complete a
// line at once; the others follow from the rules and one stored lookup.
struct PlacingLevel {
  int moveNo = 0;
  int ownSize = 0;
  int oppSize = 0;
  // For each representative own set, the range of its entries.
  std::span<const std::uint32_t> offsets;
  // The opponent's set, as its rank among subsets of the points not taken by the own set;
  // increasing within each own set.
  std::span<const std::uint16_t> codes;
  std::span<const std::uint8_t> values;
};

class Solution {
 public:
  // Finds the sets and numbers the positions, for solving.
  explicit Solution(const Variant& variant);
  // With the sets and numbering kept with the tables: the sets of every size from none to the
  // variant's stones, and the sliding phase's numbering on the largest.
  Solution(const Variant& variant, std::vector<std::unique_ptr<CanonicalSets>> sets,
           std::unique_ptr<PairIndex> slidingIndex);

  const Variant& variant() const { return variant_; }
  const CanonicalSets& sets(int size) const { return *sets_[static_cast<std::size_t>(size)]; }
  const PairIndex& slidingIndex() const { return *slidingIndex_; }

  // Tables, from the solver or from files; `owner` keeps their memory.
  void setSliding(std::span<const std::uint8_t> values, std::shared_ptr<const void> owner);
  std::span<const std::uint8_t> slidingValues() const { return slidingValues_; }
  void addPlacing(const PlacingLevel& level, std::shared_ptr<const void> owner);
  const std::vector<PlacingLevel>& placing() const { return placing_; }
  const PlacingLevel* placingLevel(int moveNo) const;

  // The value at move `moveNo` of the position with the side to move's stones `own` and the
  // other side's `opp`: the right number of stones for the move, no mill on the board.
  Value value(Mask own, Mask opp, int moveNo) const;
  // The same for the host's board (1 for the first side) and the side whose move it is.
  Value value(const Board& board, int moveNo) const;
  // Every legal move at move `moveNo`, best first. Empty when the side to move can only
  // foul or the game is over.
  std::vector<MoveValue> moves(const Board& board, int moveNo) const;
  std::vector<MoveValue> moves(Mask own, Mask opp, int moveNo) const;

  // Empty when the position can arise at that move number, else why not.
  std::string positionProblem(const Board& board, int moveNo) const;

  // The stored value of a sliding-phase position in the table's own terms: plies to the end
  // as if no limit were near; tests and verification read it.
  Value slidingEntry(Mask own, Mask opp) const;

 private:
  Value placingValue(Mask own, Mask opp, int moveNo) const;
  Value storedPlacing(const PlacingLevel& level, Mask own, Mask opp) const;

  Variant variant_;
  std::vector<std::unique_ptr<CanonicalSets>> sets_;
  std::unique_ptr<PairIndex> slidingIndex_;
  std::span<const std::uint8_t> slidingValues_;
  std::vector<PlacingLevel> placing_;
  std::vector<std::shared_ptr<const void>> owners_;
};

// Own and opponent's masks of the host's board for the side to move at `moveNo`.
struct Sides {
  Mask own;
  Mask opp;
};
Sides sidesOf(const Board& board, int moveNo);

}  // namespace mill::solver
