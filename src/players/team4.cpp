#include "players/team4.h"

namespace mill {

namespace team4 {

std::uint8_t rateLine(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const std::array<std::uint8_t, 3> contents{a, b, c};
  int own = 0;
  int opponent = 0;
  int empty = 0;
  for (const std::uint8_t content : contents) {
    own += content == Own ? 1 : 0;
    opponent += content == Opponent ? 1 : 0;
    empty += content == Empty ? 1 : 0;
  }
  for (const LineRating& row : LineRatings) {
    if (row.own == own && row.opponent == opponent && row.empty == empty) {
      return row.rating;
    }
  }
  // Every line with an empty point matches a row; only a full line is left.
  return FullLineRating;
}

namespace {

// Forced into the best rating when the opponent threatens a fork; above every line's rating,
// so that no later line is taken.
constexpr std::uint8_t ForkRating = 7;
// The rating of a line holding one opponent stone and two empty points.
constexpr std::uint8_t OpponentStartedRating = 2;
// The moving phase considers every line below this rating: all but the full ones.
constexpr std::uint8_t SlideRatingLimit = 10;
// The stone to move when no search finds one.
constexpr Point DefaultMover = 1;

// The working state of one decision: the best rating offered so far and where its point goes
// (the placement, or the answer's `to` when sliding).
struct Decision {
  const BoardView& view;
  std::uint8_t& bestPoint;
  std::uint8_t bestRating = 0;
};

// The rating of a line as it stands in the view.
std::uint8_t rateOf(const BoardView& view, const MillLine& line) {
  return rateLine(view[line[0]], view[line[1]], view[line[2]]);
}

// The first empty point of a line that is not full, its points taken in the line's order.
Point firstEmptyPoint(const BoardView& view, const MillLine& line) {
  if (view[line[0]] == Empty) {
    return line[0];
  }
  return view[line[1]] == Empty ? line[1] : line[2];
}

// A placing-phase view always has an empty point; 0 (no point) stands for none.
Point lowestEmptyPoint(const BoardView& view) {
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (view[point] == Empty) {
      return static_cast<Point>(point);
    }
  }
  return 0;
}

bool firstCornerOfRing(int k) {
  return k == 1 || k == 9 || k == 17;
}

// The other ring line through corner k, the one that ends at k.
MillLine lineEndingAt(int k) {
  const int first = firstCornerOfRing(k) ? k + 6 : k - 2;
  return {static_cast<Point>(first), static_cast<Point>(first + 1), static_cast<Point>(k)};
}

// Corner k's ring neighbour on the side away from the line that k starts.
int beforeCorner(int k) {
  return firstCornerOfRing(k) ? k + 7 : k - 1;
}

// The next point along the ring, position 8 going on to position 1.
int right(int p) {
  return p % 8 == 0 ? p - 7 : p + 1;
}

// If `target` is empty and `source` holds an own stone, `source` becomes the mover.
bool tryMover(const BoardView& view, int target, int source, Point& mover) {
  if (view[target] == Empty && view[source] == Own) {
    mover = static_cast<Point>(source);
    return true;
  }
  return false;
}

void offerLine(Decision& decision, std::uint8_t rating, const MillLine& line) {
  if (rating > decision.bestRating && rating != FullLineRating) {
    decision.bestRating = rating;
    decision.bestPoint = firstEmptyPoint(decision.view, line);
  }
}

void choosePlacement(const BoardView& view, std::uint8_t& from) {
  Point bestPoint = lowestEmptyPoint(view);
  Decision decision{view, bestPoint};
  for (const MillLine& line : RingLines) {
    const std::uint8_t rating = rateOf(view, line);
    // Both lines at this corner started by the opponent: the decision stops here.
    if (rating == OpponentStartedRating &&
        rateOf(view, lineEndingAt(line[0])) == OpponentStartedRating) {
      decision.bestRating = ForkRating;
    }
    offerLine(decision, rating, line);
  }
  for (const MillLine& line : CrossLines) {
    offerLine(decision, rateOf(view, line), line);
  }
  from = bestPoint;
}

// Looks for an own stone outside the ring line (k, k + 1, third) that can slide into one of
// its empty points.
bool findRingMover(const BoardView& view, int k, int third, Point& mover) {
  const int m = k + 1;
  return tryMover(view, k, beforeCorner(k), mover) || tryMover(view, third, third + 1, mover) ||
         (m + 8 <= LastPoint && tryMover(view, m, m + 8, mover)) ||
         (m - 8 >= FirstPoint && tryMover(view, m, m - 8, mover));
}

// Looks for an own stone beside the cross line (k, k + 8, k + 16) that can slide into one of
// its empty points.
bool findCrossMover(const BoardView& view, int k, Point& mover) {
  // An own stone on k - 1 becomes the mover even when the search then fails.
  if (view[k - 1] == Own) {
    mover = static_cast<Point>(k - 1);
  }
  return tryMover(view, k, k - 1, mover) || tryMover(view, k, right(k), mover) ||
         tryMover(view, k + 8, k + 7, mover) || tryMover(view, k + 8, right(k + 8), mover) ||
         tryMover(view, k + 16, k + 15, mover) || tryMover(view, k + 16, right(k + 16), mover);
}

// `to` is written only when some line is offered; `from` is the stone found last.
void chooseSlide(const BoardView& view, std::uint8_t& from, std::uint8_t& to) {
  Decision decision{view, to};
  Point mover = DefaultMover;
  for (const MillLine& line : RingLines) {
    const std::uint8_t rating = rateOf(view, line);
    if (rating < SlideRatingLimit && findRingMover(view, line[0], line[2], mover)) {
      offerLine(decision, rating, line);
    }
  }
  for (const MillLine& line : CrossLines) {
    const std::uint8_t rating = rateOf(view, line);
    if (rating < SlideRatingLimit && findCrossMover(view, line[0], mover)) {
      offerLine(decision, rating, line);
    }
  }
  from = mover;
}

}  // namespace

}  // namespace team4

void Team4Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  if (placingPhase(moveNo)) {
    team4::choosePlacement(view, from);
  } else {
    team4::chooseSlide(view, from, to);
  }
}

}  // namespace mill
