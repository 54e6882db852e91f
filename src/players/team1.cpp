#include "players/team1.h"

#include "platform/random.h"

namespace mill {

namespace {

// The first stone of a game, when this player moves first.
constexpr Point OpeningPoint = 10;

// Directions are the columns of Team1Neighbours, 1..4 clockwise from up; 1 and 3 make the
// vertical axis, 2 and 4 the horizontal one.
constexpr int DirectionCount = 4;
constexpr int Up = 1;
constexpr int Down = 3;

int opposite(int direction) {
  return (direction + 1) % DirectionCount + 1;
}

Point neighbour(int point, int direction) {
  return Team1Neighbours[static_cast<std::size_t>(point - 1)]
                        [static_cast<std::size_t>(direction - 1)];
}

// The first column of a line's pair in Team1LinePartners; the second follows it.
constexpr int VerticalLine = 1;
constexpr int HorizontalLine = 3;

Point linePartner(int point, int column) {
  return Team1LinePartners[static_cast<std::size_t>(point - 1)]
                          [static_cast<std::size_t>(column - 1)];
}

// Whether `point` is a point (0 is none) holding `stone`.
bool holds(const BoardView& view, Point point, std::uint8_t stone) {
  return point != 0 && view[point] == stone;
}

// Whether both partners of `point` on the line starting at `column` hold `stone`.
bool partnersHold(const BoardView& view, int point, int column, std::uint8_t stone) {
  return view[linePartner(point, column)] == stone && view[linePartner(point, column + 1)] == stone;
}

// What stands on the two other points of a line through an empty point.
constexpr int BothEmpty = 1;
constexpr int OwnAndEmpty = 2;
constexpr int OpponentAndEmpty = 3;
constexpr int TwoOwn = 4;
constexpr int OwnAndOpponent = 5;
constexpr int TwoOpponent = 6;

// The class of the line starting at `column`, from the sum of its two other points.
int lineClass(const BoardView& view, int point, int column) {
  const Point a = linePartner(point, column);
  const Point b = linePartner(point, column + 1);
  switch (view[a] + view[b]) {
    case 0:
      return BothEmpty;
    case 1:
      return OwnAndEmpty;
    case 2:
      return view[a] == Own ? TwoOwn : OpponentAndEmpty;
    case 3:
      return OwnAndOpponent;
    default:
      return TwoOpponent;
  }
}

struct LineClasses {
  int low;
  int high;
};

// The classes of the point's vertical and horizontal lines, the lower first.
LineClasses classifyLines(const BoardView& view, int point) {
  const int vertical = lineClass(view, point, VerticalLine);
  const int horizontal = lineClass(view, point, HorizontalLine);
  return vertical <= horizontal ? LineClasses{vertical, horizontal}
                                : LineClasses{horizontal, vertical};
}

// Placing weights, best first: completing an own mill, blocking two opponent stones, a point
// where two own single stones meet, one where two opponent single stones meet.
constexpr std::int16_t CompleteWeight = 50;
constexpr std::int16_t BlockWeight = 40;
constexpr std::int16_t TwoOwnSinglesWeight = 20;
constexpr std::int16_t TwoOpponentSinglesWeight = 19;
constexpr std::int16_t MixedLinesWeight = 1;
constexpr std::int16_t OtherWeight = 2;
// A point beside an own single stone on one line and on an empty line otherwise scores
// nothing itself; the two other points of the empty line gain this much.
constexpr std::int16_t EmptyLineBonus = 4;

// The weight of a point beside an opponent single stone on one line and on an empty line
// otherwise: high on the second player's first two moves, nothing on the first player's
// moves 3 to 9, low after that.
std::int16_t besideOpponentSingleWeight(std::int16_t moveNo) {
  switch (moveNo) {
    case 2:
    case 4:
      return 13;
    case 3:
    case 5:
    case 7:
    case 9:
      return 0;
    default:
      return OtherWeight;
  }
}

std::int16_t& scoreOf(Team1PointScores& scores, int point) {
  return scores[static_cast<std::size_t>(point - 1)];
}

// Adds the weight of the empty point `point` to the scores, and its bonus to the points it
// gives one.
void scorePoint(const BoardView& view, std::int16_t moveNo, int point,
                Team1PointScores& pointScore) {
  const auto [low, high] = classifyLines(view, point);
  std::int16_t weight = OtherWeight;
  if (low == TwoOwn || high == TwoOwn) {
    weight = CompleteWeight;
  } else if (low == TwoOpponent || high == TwoOpponent) {
    weight = BlockWeight;
  } else if (low == OwnAndEmpty && high == OwnAndEmpty) {
    weight = TwoOwnSinglesWeight;
  } else if (low == OpponentAndEmpty && high == OpponentAndEmpty) {
    weight = TwoOpponentSinglesWeight;
  } else if (low == BothEmpty && high == OpponentAndEmpty) {
    weight = besideOpponentSingleWeight(moveNo);
  } else if (low == OwnAndOpponent && high == OwnAndOpponent) {
    weight = MixedLinesWeight;
  } else if (low == BothEmpty && high == OwnAndEmpty) {
    weight = 0;
    const int emptyLine =
        lineClass(view, point, VerticalLine) == BothEmpty ? VerticalLine : HorizontalLine;
    scoreOf(pointScore, linePartner(point, emptyLine)) += EmptyLineBonus;
    scoreOf(pointScore, linePartner(point, emptyLine + 1)) += EmptyLineBonus;
  }
  scoreOf(pointScore, point) += weight;
}

// The answer of the placing phase. Of equal best points, each later one takes over with
// probability 1/2, so ties favour later points.
Point placingAnswer(const BoardView& view, std::int16_t moveNo) {
  if (moveNo == 1) {
    return OpeningPoint;
  }
  const Team1PointScores pointScore = team1PointScores(view, moveNo);
  std::int16_t best = 0;
  Point answer = 0;
  for (int i = FirstPoint; i <= LastPoint; ++i) {
    const std::int16_t score = pointScore[static_cast<std::size_t>(i - 1)];
    if (score > best) {
      best = score;
      answer = static_cast<Point>(i);
    } else if (score == best && randomBelow(2) == 0) {
      answer = static_cast<Point>(i);
    }
  }
  return answer;
}

// Slide scores: completing a mill, blocking a mill the opponent could complete next move,
// any other slide; a slide that lets the opponent complete a mill where the stone stood
// keeps 0, as do the entries that are no slide at all.
constexpr std::int16_t CompleteScore = 5;
constexpr std::int16_t BlockScore = 4;
constexpr std::int16_t PlainScore = 2;
constexpr std::int16_t OpensLineScore = 0;

// The score of sliding the own stone on `nb`, the neighbour of the empty point `i` in
// `direction`, into `i`.
std::int16_t slideScore(const BoardView& view, int i, int direction, Point nb) {
  // The line through i that the slide does not run along, and the same axis at nb.
  const int cross = direction == Up || direction == Down ? HorizontalLine : VerticalLine;
  if (partnersHold(view, i, cross, Own)) {
    return CompleteScore;
  }
  if (partnersHold(view, i, cross, Opponent) &&
      holds(view, neighbour(i, opposite(direction)), Opponent)) {
    return BlockScore;
  }
  if (partnersHold(view, nb, cross, Opponent) && holds(view, neighbour(nb, direction), Opponent)) {
    return OpensLineScore;
  }
  return PlainScore;
}

std::int16_t& scoreOf(Team1MoveScores& scores, int i, int direction) {
  return scores[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(direction - 1)];
}

struct Entry {
  int i;
  int direction;
};

// The answer of the moving phase: one of the best of the 96 entries (target point, direction
// of the stone that slides there), all of them equally likely.
Entry movingAnswer(const BoardView& view) {
  const Team1MoveScores moveScore = team1MoveScores(view);
  const auto scoreAt = [&moveScore](int i, int direction) {
    return moveScore[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(direction - 1)];
  };
  Entry chosen{FirstPoint, 1};
  std::int16_t best = scoreAt(FirstPoint, 1);
  int count = 0;
  for (int i = FirstPoint; i <= LastPoint; ++i) {
    for (int j = 1; j <= DirectionCount; ++j) {
      if (scoreAt(i, j) > best) {
        best = scoreAt(i, j);
        chosen = {i, j};
        count = 1;
      } else if (scoreAt(i, j) == best) {
        ++count;
      }
    }
  }
  if (count > 1) {
    int remaining = randomBelow(count) + 1;
    for (int i = FirstPoint; i <= LastPoint && remaining > 0; ++i) {
      for (int j = 1; j <= DirectionCount && remaining > 0; ++j) {
        if (scoreAt(i, j) == best && --remaining == 0) {
          chosen = {i, j};
        }
      }
    }
  }
  return chosen;
}

}  // namespace

Team1PointScores team1PointScores(const BoardView& view, std::int16_t moveNo) {
  Team1PointScores pointScore{};
  for (int i = FirstPoint; i <= LastPoint; ++i) {
    if (view[i] == Empty) {
      scorePoint(view, moveNo, i, pointScore);
    }
  }
  return pointScore;
}

Team1MoveScores team1MoveScores(const BoardView& view) {
  Team1MoveScores moveScore{};
  for (int i = FirstPoint; i <= LastPoint; ++i) {
    if (view[i] != Empty) {
      continue;
    }
    for (int j = 1; j <= DirectionCount; ++j) {
      const Point nb = neighbour(i, j);
      if (holds(view, nb, Own)) {
        scoreOf(moveScore, i, j) = slideScore(view, i, j, nb);
      }
    }
  }
  return moveScore;
}

void Team1Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  if (placingPhase(moveNo)) {
    from = placingAnswer(view, moveNo);
    return;
  }
  const Entry entry = movingAnswer(view);
  from = neighbour(entry.i, entry.direction);
  to = static_cast<std::uint8_t>(entry.i);
}

}  // namespace mill
