#include "players/team2.h"

#include <cassert>

#include "platform/console.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "players/team2_book.h"

namespace mill {

namespace team2 {

namespace {

thread_local BoardView board;

// A line as the tactics see it: the total of its three point values and how many of its
// points hold a stone.
struct LineMeasure {
  int sum;
  int count;
  friend bool operator==(const LineMeasure&, const LineMeasure&) = default;
};

constexpr LineMeasure TwoOwnAndEmpty{2, 2};
constexpr LineMeasure TwoOpponentAndEmpty{4, 2};
constexpr LineMeasure OneOwnAlone{1, 1};
constexpr LineMeasure OwnMill{3, 3};
constexpr LineMeasure OpponentMill{6, 3};

const LineTriple& lineTriple(int line) {
  return LineTriples[static_cast<std::size_t>(line - 1)];
}

LineMeasure measure(const LineTriple& line) {
  LineMeasure result{0, 0};
  for (const Point p : line) {
    result.sum += board[p];
    result.count += board[p] == Empty ? 0 : 1;
  }
  return result;
}

bool anyLine(const LineMeasure& pattern) {
  for (const LineTriple& line : LineTriples) {
    if (measure(line) == pattern) {
      return true;
    }
  }
  return false;
}

// The first empty point of the first line with two stones of one kind and an empty point.
bool completeLine(const LineMeasure& pattern, std::uint8_t& from) {
  for (const LineTriple& line : LineTriples) {
    if (measure(line) != pattern) {
      continue;
    }
    for (const Point p : line) {
      if (board[p] == Empty) {
        from = p;
        return true;
      }
    }
  }
  return false;
}

// From `start` on, the next neighbour position of `dest` that holds a stone of `side`.
void nextSlideInto(std::uint8_t side, Point dest, std::uint8_t start, std::uint8_t& index,
                   bool& exhausted) {
  if (board[dest] == Empty) {
    for (std::uint8_t position = start; position <= MaxNeighbours; ++position) {
      const Point stone = neighbour(dest, position);
      if (stone == 0) {
        break;
      }
      if (board[stone] == side) {
        index = position;
        exhausted = false;
        return;
      }
    }
  }
  index = 0;
  exhausted = true;
}

}  // namespace

void loadWorkingBoard(const BoardView& view) {
  board = view;
}

const BoardView& workingBoard() {
  return board;
}

bool completeOwnMill(std::uint8_t& from) {
  return completeLine(TwoOwnAndEmpty, from);
}

bool blockOpponentMill(std::uint8_t& from) {
  return completeLine(TwoOpponentAndEmpty, from);
}

bool makeFork(std::uint8_t& from) {
  for (const Crossing& crossing : CrossingTable) {
    const LineTriple& lineA = lineTriple(crossing.lineA);
    const Point p = lineA[static_cast<std::size_t>(crossing.positionInA - 1)];
    if (measure(lineA) == OneOwnAlone && measure(lineTriple(crossing.lineB)) == OneOwnAlone &&
        board[p] == Empty) {
      from = p;
      return true;
    }
  }
  return false;
}

bool hasOwnMill() {
  return anyLine(OwnMill);
}

bool hasOpponentMill() {
  return anyLine(OpponentMill);
}

Point neighbour(Point dest, std::uint8_t index) {
  assert(index >= 1 && index <= MaxNeighbours);
  return NeighbourTable[static_cast<std::size_t>(dest - 1)][static_cast<std::size_t>(index - 1)];
}

void firstCandidate(std::uint8_t side, std::uint8_t ply, Point dest, std::uint8_t& index,
                    bool& exhausted) {
  if (placingPhase(ply)) {
    index = 0;
    exhausted = board[dest] != Empty;
    return;
  }
  nextSlideInto(side, dest, 1, index, exhausted);
}

void nextCandidate(std::uint8_t side, std::uint8_t ply, Point dest, std::uint8_t& index,
                   bool& exhausted) {
  if (placingPhase(ply)) {
    index = 0;
    exhausted = true;
    return;
  }
  nextSlideInto(side, dest, static_cast<std::uint8_t>(index + 1), index, exhausted);
}

void applyCandidate(std::uint8_t side, Point dest, std::uint8_t index) {
  if (index != 0) {
    board[neighbour(dest, index)] = Empty;
  }
  board[dest] = side;
}

void undoCandidate(std::uint8_t side, Point dest, std::uint8_t index) {
  if (index != 0) {
    board[neighbour(dest, index)] = side;
  }
  board[dest] = Empty;
}

std::uint8_t searchMove(std::uint8_t depthLeft, std::uint8_t side, std::uint8_t ply,
                        std::uint8_t& bestDest, std::uint8_t& bestIndex) {
  if (hasOwnMill()) {
    return PlayerSide;
  }
  if (hasOpponentMill()) {
    return OpponentSide;
  }
  if (depthLeft == 0) {
    return NoMill;
  }
  const auto other = static_cast<std::uint8_t>(3 - side);
  std::uint8_t best = other;
  bool taken = false;
  for (Point dest = FirstPoint; dest <= LastPoint; ++dest) {
    std::uint8_t index = 0;
    bool exhausted = false;
    for (firstCandidate(side, ply, dest, index, exhausted); !exhausted;
         nextCandidate(side, ply, dest, index, exhausted)) {
      applyCandidate(side, dest, index);
      std::uint8_t innerDest = 0;
      std::uint8_t innerIndex = 0;
      const std::uint8_t r = searchMove(static_cast<std::uint8_t>(depthLeft - 1), other,
                                        static_cast<std::uint8_t>(ply + 1), innerDest, innerIndex);
      undoCandidate(side, dest, index);
      // Own mill above no mill above the other side's mill; an equal value replaces the
      // held candidate on a coin flip.
      bool take = false;
      if (!taken) {
        take = true;
      } else if (r == best) {
        take = randomBelow(2) == 1;
      } else if (best == NoMill && r == side) {
        take = true;
      } else if (best == other && (r == side || r == NoMill)) {
        take = true;
      }
      if (take) {
        best = r;
        bestDest = dest;
        bestIndex = index;
        taken = true;
      }
    }
  }
  return best;
}

void chooseMove(std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  // A pending book step waits while a tactic answers.
  if (completeOwnMill(from) || blockOpponentMill(from) || makeFork(from) || openingMove(from)) {
    return;
  }
  // Destinations are points 1..24, so a destination still 0 after the search means that it
  // found no candidate: every own stone is blocked. `from` and `to` then keep the other
  // side's last answer, which the referee rejects; it is never used to index the neighbour
  // table.
  std::uint8_t dest = 0;
  std::uint8_t index = 0;
  searchMove(1, PlayerSide, static_cast<std::uint8_t>(moveNo), dest, index);
  if (dest == 0) {
    return;
  }
  if (index == 0) {
    from = dest;
    to = 0;
    return;
  }
  from = neighbour(dest, index);
  to = dest;
}

}  // namespace team2

void Team2PlayerInit() {
  silenceSpeaker();
  routeThroughCharacterOutput();
}

void Team2PlayerRestart() {
  team2::restartOpening();
}

void Team2Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  team2::loadWorkingBoard(view);
  if (moveNo == 1) {
    team2::startOpening();
  } else if (moveNo == 2) {
    team2::finishOpening();
  }
  team2::chooseMove(moveNo, from, to);
}

}  // namespace mill
