/*
 * Answers what a position is worth to the side to move, from tables of one-byte values. Sliding
 * positions are looked up by number, whatever the move, and then cut to the moves left. Placing
 * positions are first settled by immediate threats, and only quiet ones are searched for in the
 * table of their move. Lookups go through a canonical form of the position, so symmetric positions
 * share an entry. The tables must be handed over with setSliding and addPlacing before values are
 * asked for.
 */
#include "solver/solution.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace mill::solver {

namespace {

// Codes: 0 is a draw, 1 to 127 a win in that many plies, and 128 upwards a loss, with 128 for a
// loss in 1.
constexpr std::uint8_t LossBase = 128;
// The longest win that fits below LossBase; variantProblem keeps the move limit within it, so no
// game outlasts the encoding.
constexpr int MaxPlies = 127;

const Value WinNow{Outcome::Win, 1};
const Value FoulNow{Outcome::Loss, 1};

}  // namespace

// Returns an empty text for a playable variant. The stones are checked first, so the placing moves
// are worked out only from a sensible number.
std::string variantProblem(const Variant& variant) {
  if (variant.stones < 3 || variant.stones > 9) {
    return "the number of stones a side must be 3 to 9";
  }
  if (variant.moveLimit <= variant.placingMoves() || variant.moveLimit > MaxPlies) {
    return "the move limit must lie after the last placement (" +
           std::to_string(variant.placingMoves() + 1) + " to 127)";
  }
  return {};
}

// Turns the opponent's value after a move into the mover's value before it: the opponent's win in
// 3 becomes a loss in 4, and a draw stays a draw.
Value before(Value after) {
  switch (after.outcome) {
    case Outcome::Win:
      return {Outcome::Loss, after.plies + 1};
    case Outcome::Loss:
      return {Outcome::Win, after.plies + 1};
    case Outcome::Draw:
      break;
  }
  return {};
}

// A quicker win and a slower loss are better. Equal values give false both ways, which the sort in
// moves needs. The first comparison relies on Outcome being ordered loss, draw, win.
bool better(Value a, Value b) {
  if (a.outcome != b.outcome) {
    return a.outcome > b.outcome;
  }
  switch (a.outcome) {
    case Outcome::Win:
      return a.plies < b.plies;
    case Outcome::Loss:
      return a.plies > b.plies;
    case Outcome::Draw:
      break;
  }
  return false;
}

std::string describe(Value value) {
  switch (value.outcome) {
    case Outcome::Win:
      return "win in " + std::to_string(value.plies);
    case Outcome::Loss:
      return "loss in " + std::to_string(value.plies);
    case Outcome::Draw:
      break;
  }
  return "draw";
}

std::uint8_t encodeValue(Value value) {
  switch (value.outcome) {
    case Outcome::Win:
      return static_cast<std::uint8_t>(value.plies);
    case Outcome::Loss:
      // A loss in 5 becomes 128 + 5 - 1 = 132, and decodeValue gets 132 - 128 + 1 = 5 back. Plies
      // must be at least 1, as a loss in 0 would read as a win in 127.
      return static_cast<std::uint8_t>(LossBase + value.plies - 1);
    case Outcome::Draw:
      break;
  }
  return 0;
}

Value decodeValue(std::uint8_t code) {
  if (code == 0) {
    return {};
  }
  if (code < LossBase) {
    return {Outcome::Win, code};
  }
  return {Outcome::Loss, code - LossBase + 1};
}

Solution::Solution(const Variant& variant) : variant_(variant) {
  if (const std::string problem = variantProblem(variant); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  // Sets of size n must sit at index n, so the loop starts with the empty set.
  for (int size = 0; size <= variant.stones; ++size) {
    sets_.push_back(std::make_unique<CanonicalSets>(size));
  }
  slidingIndex_ = std::make_unique<PairIndex>(sets(variant.stones), variant.stones);
}

Solution::Solution(const Variant& variant, std::vector<std::unique_ptr<CanonicalSets>> sets,
                   std::unique_ptr<PairIndex> slidingIndex)
    : variant_(variant), sets_(std::move(sets)), slidingIndex_(std::move(slidingIndex)) {
  if (const std::string problem = variantProblem(variant); !problem.empty()) {
    throw std::invalid_argument(problem);
  }
  // The size test comes first, so back() is not called on an empty vector. The numbering must
  // refer to the very set object held here, not merely to an equal one.
  bool fits = sets_.size() == static_cast<std::size_t>(variant.stones) + 1 && slidingIndex_ &&
              &slidingIndex_->ownSets() == sets_.back().get();
  for (std::size_t size = 0; fits && size < sets_.size(); ++size) {
    fits = sets_[size] && sets_[size]->size() == static_cast<int>(size);
  }
  if (!fits) {
    throw std::invalid_argument("sets or numbering that do not fit the game");
  }
}

void Solution::setSliding(std::span<const std::uint8_t> values, std::shared_ptr<const void> owner) {
  // Keeps every number the index hands out within the table.
  if (values.size() != slidingIndex_->size()) {
    throw std::logic_error("sliding table of the wrong size");
  }
  slidingValues_ = values;
  // A span owns nothing, so the owner is kept as long as the Solution to hold the memory behind
  // the values.
  owners_.push_back(std::move(owner));
}

void Solution::addPlacing(const PlacingLevel& level, std::shared_ptr<const void> owner) {
  placing_.push_back(level);
  owners_.push_back(std::move(owner));
}

const PlacingLevel* Solution::placingLevel(int moveNo) const {
  for (const PlacingLevel& level : placing_) {
    if (level.moveNo == moveNo) {
      return &level;
    }
  }
  return nullptr;
}

Value Solution::slidingEntry(Mask own, Mask opp) const {
  const CanonicalPair pair = canonicalPair(sets(variant_.stones), own, opp);
  // A negative index marks a set of own stones that has no canonical entry because it holds a
  // mill.
  if (pair.ownIndex < 0) {
    throw std::invalid_argument("a position with a mill has no value");
  }
  const std::uint32_t number = slidingIndex_->number(pair.ownIndex, pair.opp);
  if (number >= slidingValues_.size()) {
    // Only a numbering at odds with its sets gets here; --verify finds it.
    throw std::logic_error("a position numbered beyond the sliding table");
  }
  return decodeValue(slidingValues_[number]);
}

Value Solution::value(Mask own, Mask opp, int moveNo) const {
  if (moveNo <= variant_.placingMoves()) {
    return placingValue(own, opp, moveNo);
  }
  const Value stored = slidingEntry(own, opp);
  const int movesLeft = variant_.moveLimit - moveNo + 1;
  // With a limit of 100, two moves are left at move 99, so a stored win in 3 comes too late and
  // counts as a draw.
  return stored.plies > movesLeft ? Value{} : stored;
}

Value Solution::placingValue(Mask own, Mask opp, int moveNo) const {
  const Geometry& g = geometry();
  const Mask empty = AllPoints & ~(own | opp);
  // A point that completes a line wins at once, whatever the opponent threatens, so this test must
  // come before the others.
  if (g.completions(own, empty) != 0) {
    return WinNow;
  }
  if (moveNo == variant_.placingMoves()) {
    // The opponent's open lines do not matter: the next move slides.
    Value best{Outcome::Loss, 0};
    // Starts from a loss in 0, which is worse than any real value, so the first placement tried
    // always replaces it. The values after it come from the sliding table.
    eachBit(empty, [&](int bit) {
      const Value v = before(value(opp, own | Mask{1} << bit, moveNo + 1));
      if (better(v, best)) {
        best = v;
      }
    });
    return best;
  }
  const Mask threats = g.completions(opp, empty);
  // One placement can block only one of two open points; the opponent then closes the other, two
  // plies from now.
  if (std::popcount(threats) >= 2) {
    return {Outcome::Loss, 2};
  }
  if (threats != 0) {
    // Every other placement lets the opponent complete the line at once.
    return before(placingValue(opp, own | threats, moveNo + 1));
  }
  const PlacingLevel* level = placingLevel(moveNo);
  if (level == nullptr) {
    throw std::logic_error("no table for move " + std::to_string(moveNo));
  }
  return storedPlacing(*level, own, opp);
}

Value Solution::storedPlacing(const PlacingLevel& level, Mask own, Mask opp) const {
  const CanonicalPair pair = canonicalPair(sets(level.ownSize), own, opp);
  // The opponent's stones are ranked among the points the own stones leave free, giving a compact
  // code that depends on the canonical own set.
  const auto code = static_cast<std::uint16_t>(
      rankWithin(pair.opp, AllPoints & ~sets(level.ownSize).set(pair.ownIndex)));
  // The codes for own set i lie between offsets i and i + 1, so offsets needs one entry more than
  // there are sets. Within that stretch the codes must ascend for the binary search.
  const auto first = level.codes.begin() + level.offsets[static_cast<std::size_t>(pair.ownIndex)];
  const auto last =
      level.codes.begin() + level.offsets[static_cast<std::size_t>(pair.ownIndex) + 1];
  const auto found = std::lower_bound(first, last, code);
  if (found == last || *found != code) {
    throw std::logic_error("a quiet position is missing from the table of move " +
                           std::to_string(level.moveNo));
  }
  // values runs parallel to codes, so the position found in one is the index into the other.
  return decodeValue(level.values[static_cast<std::size_t>(found - level.codes.begin())]);
}

Sides sidesOf(const Board& board, int moveNo) {
  const int mover = sideOfMove(moveNo);
  Sides sides{0, 0};
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (board[point] == mover) {
      sides.own |= pointBit(point);
    } else if (board[point] != Empty) {
      // Any stone not of the mover counts as the opponent's, which is why positionProblem refuses
      // values above 2 before it calls this.
      sides.opp |= pointBit(point);
    }
  }
  return sides;
}

std::string Solution::positionProblem(const Board& board, int moveNo) const {
  // One past the limit is accepted: it is the position after the last move.
  if (moveNo < 1 || moveNo > variant_.moveLimit + 1) {
    return "the move number must be 1 to " + std::to_string(variant_.moveLimit + 1);
  }
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (board[point] > 2) {
      return "point " + std::to_string(point) + " holds neither an empty point nor a stone";
    }
  }
  const Sides sides = sidesOf(board, moveNo);
  // The count of stones stops growing with the last placement, so all sliding moves are checked
  // against the same numbers.
  const int placed = std::min(moveNo - 1, variant_.placingMoves());
  if (std::popcount(sides.own) != ownStonesAt(placed + 1) ||
      std::popcount(sides.opp) != oppStonesAt(placed + 1)) {
    return "the stones on the board do not match move " + std::to_string(moveNo);
  }
  const Geometry& g = geometry();
  if (g.hasMill(sides.own) || g.hasMill(sides.opp)) {
    return "the game is over: there is a mill on the board";
  }
  return {};
}

Value Solution::value(const Board& board, int moveNo) const {
  const Sides sides = sidesOf(board, moveNo);
  return value(sides.own, sides.opp, moveNo);
}

std::vector<MoveValue> Solution::moves(const Board& board, int moveNo) const {
  const Sides sides = sidesOf(board, moveNo);
  return moves(sides.own, sides.opp, moveNo);
}

std::vector<MoveValue> Solution::moves(Mask own, Mask opp, int moveNo) const {
  std::vector<MoveValue> found;
  if (moveNo > variant_.moveLimit) {
    return found;
  }
  const Geometry& g = geometry();
  const Mask empty = AllPoints & ~(own | opp);
  auto add = [&](int fromBit, int toBit, Mask after) {
    // The mill test must come first, as a position with a mill has no value to look up.
    const Value v = g.millThrough(after, toBit) ? WinNow : before(value(opp, after, moveNo + 1));
    // A fromBit of -1 marks a placement. Bits count from 0 and points from 1, so bit 15 becomes
    // point 16.
    found.push_back(
        fromBit < 0 ? MoveValue{static_cast<Point>(toBit + 1), 0, v}
                    : MoveValue{static_cast<Point>(fromBit + 1), static_cast<Point>(toBit + 1), v});
  };
  if (moveNo <= variant_.placingMoves()) {
    eachBit(empty, [&](int to) { add(-1, to, own | Mask{1} << to); });
  } else {
    eachBit(own, [&](int from) {
      // A slide reaches only empty points joined to its start; a blocked side therefore ends with
      // an empty list.
      eachBit(g.neighbours[static_cast<std::size_t>(from)] & empty,
              [&](int to) { add(from, to, (own & ~(Mask{1} << from)) | Mask{1} << to); });
    });
  }
  // Equal moves keep the order in which they were generated, so the front move, which bestLine
  // plays, is the same on every run.
  std::stable_sort(found.begin(), found.end(),
                   [](const MoveValue& a, const MoveValue& b) { return better(a.value, b.value); });
  return found;
}

}  // namespace mill::solver
