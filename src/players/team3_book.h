// The opening book of the Team 3 player: a numbered automaton that turns the opponent's last
// point into the point to place on and the state to use next. All points are in the book's
// own frame; the player carries them to and from the real board.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "rules/board.h"

namespace mill {

// Consecutive opponent points first..last; a single point is a stretch of one.
struct PointStretch {
  // Implicit, so that a single point can stand in a list of stretches.
  constexpr PointStretch(int point) : first(point), last(point) {}
  constexpr PointStretch(int firstPoint, int lastPoint) : first(firstPoint), last(lastPoint) {}
  int first;
  int last;
};

constexpr PointStretch through(int first, int last) {
  return {first, last};
}

// The opponent points that one book entry answers: points of 1..24, or every value at all.
class ReplySet {
 public:
  constexpr ReplySet() = default;
  constexpr ReplySet(std::initializer_list<PointStretch> stretches) {
    for (const PointStretch& stretch : stretches) {
      for (int point = stretch.first; point <= stretch.last; ++point) {
        points_ |= bit(point);
      }
    }
  }
  static constexpr ReplySet anyValue() {
    ReplySet set;
    set.any_ = true;
    return set;
  }

  // Whether the entry answers this value; nothing but the every-value set lists a value
  // outside 1..24.
  constexpr bool lists(int value) const {
    return any_ || (value >= FirstPoint && value <= LastPoint && (points_ & bit(value)) != 0);
  }
  // Lists something, and no value outside 1..24 unless it lists every value.
  constexpr bool wellFormed() const {
    return any_ || (points_ != 0 && (points_ & ~AllPoints) == 0);
  }

 private:
  static constexpr std::uint32_t bit(int point) { return std::uint32_t{1} << point; }
  static constexpr std::uint32_t AllPoints = ((std::uint32_t{1} << (LastPoint + 1)) - 1) & ~1U;

  std::uint32_t points_ = 0;
  bool any_ = false;
};

inline constexpr ReplySet AnyValue = ReplySet::anyValue();

// The flag an entry turns on besides answering.
enum class BookFlag : std::uint8_t {
  None,
  // The book frame has the outer and inner rings exchanged, from this very answer on.
  SwapOn,
  // The book frame is the board reflected left to right, from the next answer on.
  MirrorPending,
};

// One entry of a branching state.
struct BookEntry {
  std::uint16_t state = 0;
  ReplySet replies;
  Point answer = 0;
  std::uint16_t next = 0;
  BookFlag flag = BookFlag::None;
};

// Answer a; but answer b if the opponent's last point is a.
struct PairRule {
  Point a = 0;
  Point b = 0;
};

enum class StateKind : std::uint8_t {
  // A pair rule; the next state is always the following number.
  Pair,
  // A list of entries; an opponent point no entry lists is echoed and the state stays.
  Branching,
  // No rule: every opponent point is echoed and the state stays.
  NoRule,
};

struct BookState {
  StateKind kind = StateKind::NoRule;
  PairRule pair;
  std::span<const BookEntry> entries;
};

constexpr std::size_t BookStateCount = 213;

// Indexed by state number 0..212; every next state it names is one of them.
extern const std::array<BookState, BookStateCount> Team3Book;

}  // namespace mill
