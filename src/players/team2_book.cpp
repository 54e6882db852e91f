#include "players/team2_book.h"

#include <array>
#include <cstddef>

namespace mill::team2 {

namespace {

constexpr int RingSize = 8;
constexpr int OuterRing = 0;
constexpr int InnerRing = 2;

bool onBoard(Point p) {
  return p >= FirstPoint && p <= LastPoint;
}

// 0 outer, 1 middle, 2 inner.
int ringOf(Point p) {
  return (p - 1) / RingSize;
}

// 1..8 from the top-left corner down the left side, along the bottom and back.
int positionOf(Point p) {
  return (p - 1) % RingSize + 1;
}

// The book's opening placement when this side moves first.
constexpr Point OpeningPoint = 16;

// A line of the book: the points it answers, one per step, padded with 0.
using BookLine = std::array<Point, 4>;

// What decision 1 does with openingMirror.
enum class MirrorSetting : std::uint8_t { Unchanged, Off, On };

// What follows the last point of a line.
enum class Then : std::uint8_t { Finished, DecisionA, DecisionB };

// A row of a decision: the replies it fits (padded with 0) and the line it answers.
template <std::size_t ReplyCount>
struct DecisionRow {
  std::array<Point, ReplyCount> replies;
  BookLine line;
};

struct FirstDecisionRow {
  std::array<Point, 5> replies;
  MirrorSetting mirror;
  BookLine line;
  Then then;
};

using enum MirrorSetting;
using enum Then;

// Decision 1: the reply is the opponent's first stone.
// clang-format off
constexpr std::array<FirstDecisionRow, 10> DecisionOneTable{{
    {{1},               Unchanged, {15, 14, 22, 23}, Finished},
    {{7},               Unchanged, {9, 10, 18, 17},  Finished},
    {{2, 3, 4, 10, 12}, Unchanged, {24, 23, 22, 14}, Finished},
    {{5, 6, 14},        Unchanged, {24, 17, 18, 10}, Finished},
    {{11},              Unchanged, {8, 7, 6, 14},    Finished},
    {{13},              Unchanged, {8, 1, 2, 10},    Finished},
    {{8},               Off,       {12},             DecisionA},
    {{24},              On,        {12},             DecisionA},
    {{9},               Off,       {12},             DecisionB},
    {{15},              On,        {12},             DecisionB},
}};

// Decision A, after the answer 12 to a first reply of 8 or 24; replies and answers are
// seen through ringSwap.
constexpr std::array<DecisionRow<13>, 3> DecisionATable{{
    {{20, 4, 3, 5, 19, 21, 2, 6, 18, 22, 17, 23, 24}, {13}},
    {{11, 9, 10},                                     {20, 21, 22, 14}},
    {{15, 13, 14},                                    {20, 19, 18, 10}},
}};

// Decision B, after the answer 12 to a first reply of 9 or 15; replies and answers are
// seen through leftRightMirror. The rows are tried in this order.
constexpr std::array<DecisionRow<3>, 13> DecisionBTable{{
    {{1, 2, 8},    {20, 21, 22, 14}},
    {{3},          {13, 14, 22, 21}},
    {{4},          {24, 23, 22, 14}},
    {{5},          {24, 23, 21}},
    {{6},          {24, 17, 19}},
    {{7},          {20, 21, 23}},
    {{13, 14, 15}, {4, 8, 7, 5}},
    {{17, 18, 24}, {4, 5, 6, 14}},
    {{19},         {13, 14, 6, 5}},
    {{20},         {8, 7, 6, 14}},
    {{21},         {8, 7, 5}},
    {{22},         {8, 1, 3}},
    {{23},         {4, 5, 7}},
}};
// clang-format on

enum class Decision : std::uint8_t { One, A, B };

// Book states: a decision still to be taken, or the next point of a line. A line step
// encodes its decision, its row in that decision's table and its position in the line.
constexpr std::int16_t DecisionOneState = 11;
constexpr std::int16_t DecisionAState = 12;
constexpr std::int16_t DecisionBState = 13;
constexpr std::int16_t LineStepBase = 100;
constexpr std::int16_t DecisionStride = 100;
constexpr std::int16_t RowStride = 4;

struct BookState {
  std::int16_t state = OpeningFinished;
  bool mirror = false;
};

thread_local BookState book;

struct LineStep {
  Decision decision;
  int row;
  int position;
};

std::int16_t lineStepState(const LineStep& step) {
  return static_cast<std::int16_t>(LineStepBase + static_cast<int>(step.decision) * DecisionStride +
                                   step.row * RowStride + step.position);
}

LineStep decodeLineStep(std::int16_t state) {
  const int offset = state - LineStepBase;
  return {static_cast<Decision>(offset / DecisionStride), offset % DecisionStride / RowStride,
          offset % RowStride};
}

// How a decision's replies and answers are seen.
Point seenBy(Decision decision, Point p) {
  switch (decision) {
    case Decision::A:
      return ringSwap(p);
    case Decision::B:
      return leftRightMirror(p);
    case Decision::One:
      break;
  }
  return p;
}

template <std::size_t ReplyCount>
bool fits(const std::array<Point, ReplyCount>& replies, Decision decision, Point reply) {
  for (const Point listed : replies) {
    if (listed != 0 && seenBy(decision, listed) == reply) {
      return true;
    }
  }
  return false;
}

// The first row of the decision's table that fits the reply, or -1.
template <typename Table>
int rowFor(const Table& table, Decision decision, Point reply) {
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (fits(table[row].replies, decision, reply)) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

const BookLine& lineOf(Decision decision, int row) {
  const auto index = static_cast<std::size_t>(row);
  switch (decision) {
    case Decision::A:
      return DecisionATable[index].line;
    case Decision::B:
      return DecisionBTable[index].line;
    case Decision::One:
      break;
  }
  return DecisionOneTable[index].line;
}

// The state after the last point of a line.
std::int16_t stateAfterLine(Decision decision, int row) {
  if (decision != Decision::One) {
    return OpeningFinished;
  }
  switch (DecisionOneTable[static_cast<std::size_t>(row)].then) {
    case DecisionA:
      return DecisionAState;
    case DecisionB:
      return DecisionBState;
    case Finished:
      break;
  }
  return OpeningFinished;
}

// Takes the pending decision on `reply`: the first step of the chosen line, or
// OpeningFinished when no row fits. Decision 1 has no row for a first reply on the inner
// ring's 17 to 23; the book is finished then too, so that the search answers a valid
// placement in the same call.
std::int16_t decide(std::int16_t state, Point reply) {
  if (state == DecisionOneState) {
    const int row = rowFor(DecisionOneTable, Decision::One, reply);
    if (row < 0) {
      return OpeningFinished;
    }
    const MirrorSetting mirror = DecisionOneTable[static_cast<std::size_t>(row)].mirror;
    if (mirror != Unchanged) {
      book.mirror = mirror == On;
    }
    return lineStepState({Decision::One, row, 0});
  }
  const Decision decision = state == DecisionAState ? Decision::A : Decision::B;
  const int row = decision == Decision::A ? rowFor(DecisionATable, decision, reply)
                                          : rowFor(DecisionBTable, decision, reply);
  return row < 0 ? OpeningFinished : lineStepState({decision, row, 0});
}

}  // namespace

std::int16_t openingState() {
  return book.state;
}

void startOpening() {
  book.state = OpeningStart;
}

void finishOpening() {
  book.state = OpeningFinished;
}

void restartOpening() {
  book = BookState{};
}

bool openingMirror() {
  return book.mirror;
}

Point ringSwap(Point p) {
  if (!book.mirror || !onBoard(p)) {
    return p;
  }
  switch (ringOf(p)) {
    case OuterRing:
      return static_cast<Point>(p + (InnerRing - OuterRing) * RingSize);
    case InnerRing:
      return static_cast<Point>(p - (InnerRing - OuterRing) * RingSize);
    default:
      return p;
  }
}

Point leftRightMirror(Point p) {
  if (!book.mirror || !onBoard(p)) {
    return p;
  }
  // Positions 1..7 reflect to 8 - position on the same ring; 4 and 8 lie on the axis.
  const int position = positionOf(p);
  if (position == RingSize) {
    return p;
  }
  return static_cast<Point>(ringOf(p) * RingSize + RingSize - position);
}

bool openingMove(std::uint8_t& from) {
  if (book.state == OpeningFinished) {
    return false;
  }
  if (book.state == OpeningStart) {
    from = OpeningPoint;
    book.state = DecisionOneState;
    return true;
  }
  if (book.state == DecisionOneState || book.state == DecisionAState ||
      book.state == DecisionBState) {
    book.state = decide(book.state, from);
    if (book.state == OpeningFinished) {
      return false;
    }
  }
  const LineStep step = decodeLineStep(book.state);
  const BookLine& line = lineOf(step.decision, step.row);
  from = seenBy(step.decision, line[static_cast<std::size_t>(step.position)]);
  const int next = step.position + 1;
  if (next < static_cast<int>(line.size()) && line[static_cast<std::size_t>(next)] != 0) {
    book.state = lineStepState({step.decision, step.row, next});
  } else {
    book.state = stateAfterLine(step.decision, step.row);
  }
  return true;
}

}  // namespace mill::team2
