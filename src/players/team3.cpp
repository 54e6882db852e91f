#include "players/team3.h"

#include <algorithm>

#include "platform/random.h"
#include "players/team3_book.h"

namespace mill {

namespace {

constexpr int PointsPerRing = 8;
constexpr int OuterToInner = 2 * PointsPerRing;
constexpr Point FirstInnerPoint = 17;
constexpr Point LastOuterPoint = 8;
// The random placement draws from points 1..23 only; 24 is reached through the scan alone.
constexpr int DrawnPoints = 23;
// The placement where none of those is empty. No game comes to such a view; the referee
// rules it.
constexpr Point NothingToDraw = 1;

// The book and its frame. They carry over from game to game and are reset only when the
// player is asked for move 1; games as the second side neither read nor change them.
thread_local std::uint16_t bookState = 0;
thread_local bool mirrorOn = false;
thread_local bool swapOn = false;
thread_local bool mirrorPending = false;

// The real board into the book frame and back: both maps are their own inverse and commute.
Point toOrFromBookFrame(Point point) {
  if (mirrorOn) {
    point = mirrorPoint(point);
  }
  if (swapOn) {
    point = swapRings(point);
  }
  return point;
}

void applyFlag(BookFlag flag) {
  switch (flag) {
    case BookFlag::None:
      break;
    case BookFlag::SwapOn:
      swapOn = true;
      break;
    case BookFlag::MirrorPending:
      mirrorPending = true;
      break;
  }
}

void bookMove(std::uint8_t& from) {
  Point bookPoint = toOrFromBookFrame(from);
  std::uint16_t nextState = bookState;
  const BookState& rule = Team3Book[bookState];
  switch (rule.kind) {
    case StateKind::Pair:
      bookPoint = bookPoint == rule.pair.a ? rule.pair.b : rule.pair.a;
      nextState = static_cast<std::uint16_t>(bookState + 1);
      break;
    case StateKind::Branching:
      for (const BookEntry& entry : rule.entries) {
        if (entry.replies.lists(bookPoint)) {
          bookPoint = entry.answer;
          nextState = entry.next;
          applyFlag(entry.flag);
          break;
        }
      }
      break;
    case StateKind::NoRule:
      break;
  }
  bookState = nextState;
  bookPoint = toOrFromBookFrame(bookPoint);
  // Only now, so that the answer of the move that set it is not itself mirrored.
  if (mirrorPending) {
    mirrorOn = true;
  }
  from = bookPoint;
}

void nearOrRandomPlacement(const BoardView& view, std::uint8_t& from) {
  seedFromClock();
  if (randomBelow(2) == 1) {
    const int f = from;
    for (int point = f + 1; point <= LastPoint; ++point) {
      if (view[point] == Empty) {
        from = static_cast<std::uint8_t>(point);
        return;
      }
    }
    // The wrap-around stops at 24 as well, so that a value above 24 reads no point beyond
    // the board.
    for (int point = FirstPoint; point < std::min(f, LastPoint + 1); ++point) {
      if (view[point] == Empty) {
        from = static_cast<std::uint8_t>(point);
        return;
      }
    }
  }
  if (!anyPointHolds(view, Empty, FirstPoint, DrawnPoints)) {
    from = NothingToDraw;
    return;
  }
  int q = 0;
  do {
    q = randomBelow(DrawnPoints) + 1;
  } while (view[q] != Empty);
  from = static_cast<std::uint8_t>(q);
}

}  // namespace

Point mirrorPoint(Point p) {
  if (p < FirstPoint || p > LastPoint) {
    return p;
  }
  const int ring = (p - 1) / PointsPerRing;
  const int position = (p - 1) % PointsPerRing + 1;
  // Position j goes to 8 - j; the midpoints of the bottom (4) and of the top (8) lie on the
  // axis and stay.
  if (position == PointsPerRing) {
    return p;
  }
  return static_cast<Point>(ring * PointsPerRing + (PointsPerRing - position));
}

Point swapRings(Point p) {
  if (p >= FirstPoint && p <= LastOuterPoint) {
    return static_cast<Point>(p + OuterToInner);
  }
  if (p >= FirstInnerPoint && p <= LastPoint) {
    return static_cast<Point>(p - OuterToInner);
  }
  return p;
}

void Team3PlayerRestart() {
  bookState = 0;
  mirrorOn = false;
  swapOn = false;
  mirrorPending = false;
}

void Team3Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& /*to*/) {
  if (moveNo == 1) {
    Team3PlayerRestart();
  }
  if (moveNo % 2 == 0) {
    nearOrRandomPlacement(view, from);
    return;
  }
  bookMove(from);
}

}  // namespace mill
