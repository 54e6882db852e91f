#include "players/team5.h"

#include "platform/random.h"

namespace mill {

namespace team5 {

bool moveIsInvalid(const BoardView& view, std::int16_t moveNo, int from, int to) {
  const auto onBoard = [](int point) { return point >= FirstPoint && point <= LastPoint; };
  if (placingPhase(moveNo) && onBoard(from) && view[from] == Empty) {
    return false;
  }
  if (!onBoard(from) || !onBoard(to)) {
    return true;
  }
  if (view[from] == Empty || view[to] != Empty) {
    return true;
  }
  // 8/9 and 16/17 are consecutive numbers on different rings.
  if ((from - to == 1 && (from == 9 || from == 17)) || (to - from == 1 && (to == 9 || to == 17))) {
    return true;
  }
  if (from - to == 1 || to - from == 1) {
    return false;
  }
  // Midpoints (even numbers) are joined to the same position on the next ring.
  if ((from - to == 8 || to - from == 8) && from % 2 == 0) {
    return false;
  }
  // Each ring closes from its position 8 back to its position 1.
  if ((from == 1 || from == 9 || from == 17) && to - from == 7) {
    return false;
  }
  if ((to == 1 || to == 9 || to == 17) && from - to == 7) {
    return false;
  }
  return true;
}

}  // namespace team5

namespace {

constexpr int FirstLine = 1;
constexpr int LastLine = 16;

// Positions within a row of Team5Lines.
constexpr std::size_t FirstSlot = 0;
constexpr std::size_t MiddleSlot = 1;
constexpr std::size_t ThirdSlot = 2;

// Team5Pairs rows 1 to 6 serve the left and right cross lines, rows 7 to 12 the top and
// bottom ones.
constexpr int PairRowsPerCrossLine = 6;
constexpr int FirstPairRowOfLeftAndRight = 1;
constexpr int FirstPairRowOfTopAndBottom = 7;

// Line sums of two own stones and an empty point, and of two opponent stones and an empty
// point; other mixes give the same sums, so the scans that use them add a test.
constexpr int TwoOwnStones = 2;
constexpr int TwoOpponentStones = 4;
constexpr int EmptyLine = 0;

// The opening book: the first stone, the answer to an opponent on 2 with the second stone,
// and the second and third stones' points, each with the points that must be clear for it.
constexpr int OpeningMove = 1;
constexpr int SecondSidesFirstMove = 2;
constexpr int SecondStoneMove = 3;
constexpr int ThirdStoneMove = 5;
constexpr Point FirstStone = 10;
constexpr Point OpponentOnLeft = 2;
constexpr Point AnswerToLeft = 14;

struct SecondStoneRule {
  Point stone;
  std::array<Point, 6> clear;
};
constexpr std::array<SecondStoneRule, 2> SecondStoneRules{{
    {20, {17, 18, 19, 2, 20, 21}},
    {24, {17, 18, 19, 2, 24, 23}},
}};

// A later rule that applies overrides an earlier one.
struct ThirdStoneRule {
  Point own;
  std::array<Point, 2> clear;
  Point stone;
};
constexpr std::array<ThirdStoneRule, 2> ThirdStoneRules{{
    {24, {17, 18}, 17},
    {20, {19, 18}, 19},
}};

// Against an opponent's fork on one of these corners the player takes a midpoint next to it.
constexpr std::array<Point, 8> OuterAndInnerCorners{1, 3, 5, 7, 17, 19, 21, 23};

bool isOuterOrInnerCorner(Point point) {
  for (const Point corner : OuterAndInnerCorners) {
    if (corner == point) {
      return true;
    }
  }
  return false;
}

// The random answer where there is nothing to draw from: no empty point to place on, or no
// own stone to slide. No game comes to such a view; the referee rules it.
constexpr Point NothingToDraw = 1;

Point randomPoint() {
  return static_cast<Point>(randomBelow(PointCount) + 1);
}

// One call of the player: its copy of the view, the move number, the answer bytes it writes
// and whether the step just run has produced a candidate.
class Decision {
 public:
  Decision(const BoardView& view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to)
      : view(view), moveNo(moveNo), placing(placingPhase(moveNo)), from(from), to(to) {}

  void decide();

 private:
  using PatternScan = void (Decision::*)(std::uint8_t m);

  bool moveIsInvalid(int a, int b) const { return team5::moveIsInvalid(view, moveNo, a, b); }
  Point findOwnMover(int start, int target) const;
  bool opponentCanEnter(int row, int target) const;
  bool isLoneLine(int row, std::uint8_t m) const;

  // Takes the step's candidate, or clears `found` for the next step.
  bool accepted();

  bool openingRulesSecondStone();
  bool openingRulesThirdStone();
  void completeLine();
  void blockLine();
  void forkScan(std::uint8_t m);
  void pairScanBoth(std::uint8_t m);
  void pairScanOne(std::uint8_t m);
  void loneLineScan(std::uint8_t m);
  void randomAnswer();

  static Point pointOf(int row, std::size_t slot) {
    return Team5Lines[static_cast<std::size_t>(row)][slot];
  }
  static bool onRow(int row, int point);
  static int firstPairRowServing(int crossLine);
  int lineSum(int row) const;
  bool rowHolds(int row, std::uint8_t stone) const;
  // Whether the first or the third point of the row holds `stone`.
  bool endHolds(int row, std::uint8_t stone) const;
  Point emptyPointOf(int row) const;
  bool ownStoneCanSlide() const;

  const BoardView& view;
  const std::int16_t moveNo;
  const bool placing;
  std::uint8_t& from;
  std::uint8_t& to;
  bool found = false;
};

bool Decision::onRow(int row, int point) {
  for (const Point p : Team5Lines[static_cast<std::size_t>(row)]) {
    if (p == point) {
      return true;
    }
  }
  return false;
}

int Decision::firstPairRowServing(int crossLine) {
  return crossLine == LeftCrossLine || crossLine == RightCrossLine ? FirstPairRowOfLeftAndRight
                                                                   : FirstPairRowOfTopAndBottom;
}

int Decision::lineSum(int row) const {
  int sum = 0;
  for (const Point p : Team5Lines[static_cast<std::size_t>(row)]) {
    sum += view[p];
  }
  return sum;
}

bool Decision::rowHolds(int row, std::uint8_t stone) const {
  for (const Point p : Team5Lines[static_cast<std::size_t>(row)]) {
    if (view[p] == stone) {
      return true;
    }
  }
  return false;
}

bool Decision::endHolds(int row, std::uint8_t stone) const {
  return view[pointOf(row, FirstSlot)] == stone || view[pointOf(row, ThirdSlot)] == stone;
}

Point Decision::emptyPointOf(int row) const {
  for (const Point p : Team5Lines[static_cast<std::size_t>(row)]) {
    if (view[p] == Empty) {
      return p;
    }
  }
  return 0;
}

Point Decision::findOwnMover(int start, int target) const {
  for (int i = start; i <= LastPoint; ++i) {
    if (view[i] == Own && !moveIsInvalid(i, target)) {
      return static_cast<Point>(i);
    }
  }
  return 0;
}

bool Decision::opponentCanEnter(int row, int target) const {
  for (int i = FirstPoint; i <= LastPoint; ++i) {
    if (view[i] == Opponent && !moveIsInvalid(i, target) && !onRow(row, i)) {
      return true;
    }
  }
  return false;
}

bool Decision::isLoneLine(int row, std::uint8_t m) const {
  // For the opponent a sum of 2 may also be two own stones, which always take the first or
  // the middle point.
  return lineSum(row) == m && (m != Opponent || (view[pointOf(row, FirstSlot)] != Own &&
                                                 view[pointOf(row, MiddleSlot)] != Own));
}

bool Decision::ownStoneCanSlide() const {
  for (int target = FirstPoint; target <= LastPoint; ++target) {
    if (findOwnMover(FirstPoint, target) != 0) {
      return true;
    }
  }
  return false;
}

bool Decision::accepted() {
  if (found && !moveIsInvalid(from, to)) {
    return true;
  }
  found = false;
  return false;
}

bool Decision::openingRulesSecondStone() {
  if (view[OpponentOnLeft] == Opponent) {
    from = AnswerToLeft;
    return true;
  }
  for (const SecondStoneRule& rule : SecondStoneRules) {
    bool clear = true;
    for (const Point p : rule.clear) {
      clear = clear && view[p] == Empty;
    }
    if (clear) {
      from = rule.stone;
      return true;
    }
  }
  return false;
}

bool Decision::openingRulesThirdStone() {
  from = 0;
  for (const ThirdStoneRule& rule : ThirdStoneRules) {
    if (view[rule.own] == Own && view[rule.clear[0]] == Empty && view[rule.clear[1]] == Empty) {
      from = rule.stone;
    }
  }
  return from > 0;
}

void Decision::completeLine() {
  for (int row = FirstLine; row <= LastLine; ++row) {
    if (lineSum(row) != TwoOwnStones || rowHolds(row, Opponent)) {
      continue;
    }
    to = emptyPointOf(row);
    if (placing) {
      from = to;
    } else {
      // A stone of the row itself would leave the line as incomplete as before.
      from = findOwnMover(FirstPoint, to);
      while (from != 0 && onRow(row, from)) {
        from = findOwnMover(from + 1, to);
      }
    }
    found = true;
    return;
  }
}

void Decision::blockLine() {
  for (int row = FirstLine; row <= LastLine; ++row) {
    if (lineSum(row) != TwoOpponentStones || view[pointOf(row, FirstSlot)] == Own ||
        view[pointOf(row, MiddleSlot)] == Own) {
      continue;
    }
    to = emptyPointOf(row);
    if (placing) {
      from = to;
      found = true;
      return;
    }
    from = findOwnMover(FirstPoint, to);
    if (from != 0) {
      found = true;
      return;
    }
  }
}

void Decision::forkScan(std::uint8_t m) {
  for (int i = FirstLine; i < LastLine; ++i) {
    for (int j = i + 1; j <= LastLine; ++j) {
      if (!isLoneLine(i, m) || !isLoneLine(j, m)) {
        continue;
      }
      Point crossing = 0;
      for (const Point p : Team5Lines[static_cast<std::size_t>(i)]) {
        if (crossing == 0 && onRow(j, p)) {
          crossing = p;
        }
      }
      if (crossing == 0 || view[crossing] != Empty) {
        continue;
      }
      if (placing) {
        from = crossing;
        if (m == Opponent && isOuterOrInnerCorner(crossing)) {
          if (view[pointOf(i, MiddleSlot)] == Empty) {
            from = pointOf(i, MiddleSlot);
          } else if (view[pointOf(j, MiddleSlot)] == Empty) {
            from = pointOf(j, MiddleSlot);
          }
        }
        found = true;
        return;
      }
      to = crossing;
      from = findOwnMover(FirstPoint, crossing);
      if (from == 0) {
        continue;
      }
      found = m == Own || opponentCanEnter(i, crossing);
      if (found) {
        return;
      }
    }
  }
}

void Decision::pairScanBoth(std::uint8_t m) {
  for (int cross = LeftCrossLine; cross <= BottomCrossLine; ++cross) {
    const int firstRow = firstPairRowServing(cross);
    for (int k = firstRow; k < firstRow + PairRowsPerCrossLine; ++k) {
      const Team5Pair& pair = Team5Pairs[static_cast<std::size_t>(k - 1)];
      if (rowHolds(pair.guard, Opponent)) {
        continue;
      }
      const int ring = pair.ring;
      if (lineSum(ring) != m || lineSum(cross) != m) {
        continue;
      }
      const std::size_t slot = endHolds(ring, m) ? MiddleSlot : ThirdSlot;
      const Point target = pointOf(ring, slot);
      if (placing) {
        from = target;
        found = true;
        return;
      }
      to = target;
      from = findOwnMover(FirstPoint, target);
      if (from != 0) {
        found = true;
        return;
      }
      if (slot != ThirdSlot) {
        continue;
      }
      to = pointOf(cross, endHolds(cross, m) ? MiddleSlot : ThirdSlot);
      from = findOwnMover(FirstPoint, to);
      found = from != 0 && (m == Own || opponentCanEnter(0, to));
      if (found) {
        return;
      }
    }
  }
}

void Decision::pairScanOne(std::uint8_t m) {
  for (int cross = LeftCrossLine; cross <= BottomCrossLine; ++cross) {
    const int firstRow = firstPairRowServing(cross);
    for (int k = firstRow; k < firstRow + PairRowsPerCrossLine; ++k) {
      const Team5Pair& pair = Team5Pairs[static_cast<std::size_t>(k - 1)];
      if (rowHolds(pair.guard, Opponent)) {
        continue;
      }
      const int ring = pair.ring;
      int emptyLine = 0;
      int startedLine = 0;
      if (lineSum(cross) == m && lineSum(ring) == EmptyLine) {
        emptyLine = ring;
        startedLine = cross;
      } else if (lineSum(ring) == m && lineSum(cross) == EmptyLine) {
        emptyLine = cross;
        startedLine = ring;
      } else {
        continue;
      }
      const Point target = pointOf(emptyLine, endHolds(startedLine, m) ? MiddleSlot : FirstSlot);
      if (placing) {
        from = target;
        found = true;
        return;
      }
      to = target;
      from = findOwnMover(FirstPoint, target);
      found = from != 0 && (m == Own || opponentCanEnter(0, target));
      if (found) {
        return;
      }
    }
  }
}

void Decision::loneLineScan(std::uint8_t m) {
  for (int row = FirstLine; row <= LastLine; ++row) {
    if (!isLoneLine(row, m)) {
      continue;
    }
    Point p = pointOf(row, MiddleSlot);
    if (view[p] != Empty) {
      p = pointOf(row, FirstSlot);
      if (view[p] != Empty) {
        p = pointOf(row, ThirdSlot);
      }
    }
    if (placing) {
      from = p;
      found = true;
    } else {
      to = p;
      from = findOwnMover(FirstPoint, p);
      found = from != 0;
    }
  }
}

void Decision::randomAnswer() {
  if (placing) {
    if (!anyPointHolds(view, Empty)) {
      from = NothingToDraw;
      return;
    }
    do {
      from = randomPoint();
    } while (view[from] != Empty);
    return;
  }
  // With every own stone blocked no pair can pass the move check: the first pair drawn whose
  // `from` is an own stone is the answer then, and the referee rules the foul. A side that
  // can slide has an own stone, so only a blocked side can have none to draw.
  const bool canSlide = ownStoneCanSlide();
  if (!canSlide && !anyPointHolds(view, Own)) {
    from = NothingToDraw;
    to = NothingToDraw;
    return;
  }
  do {
    from = randomPoint();
    to = randomPoint();
  } while (view[from] != Own || (canSlide && moveIsInvalid(from, to)));
}

void Decision::decide() {
  if (moveNo == OpeningMove) {
    from = FirstStone;
    return;
  }
  if (moveNo == SecondSidesFirstMove) {
    loneLineScan(Opponent);
    if (accepted()) {
      return;
    }
  }
  if (moveNo == SecondStoneMove && openingRulesSecondStone()) {
    return;
  }
  completeLine();
  if (accepted()) {
    return;
  }
  blockLine();
  if (accepted()) {
    return;
  }
  if (moveNo == ThirdStoneMove && openingRulesThirdStone()) {
    return;
  }
  from = 0;
  to = 0;
  for (const PatternScan scan : {&Decision::forkScan, &Decision::pairScanBoth,
                                 &Decision::pairScanOne, &Decision::loneLineScan}) {
    for (const std::uint8_t m : {Own, Opponent}) {
      (this->*scan)(m);
      if (accepted()) {
        return;
      }
    }
  }
  randomAnswer();
}

}  // namespace

void Team5Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  Decision(view, moveNo, from, to).decide();
}

}  // namespace mill
