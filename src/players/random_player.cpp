#include "players/random_player.h"

#include "platform/random.h"

namespace mill {

namespace {

// The answer where there is nothing to draw from: no empty point to place on, or no own
// stone or no empty point to slide. No game comes to such a view; the referee rules it.
constexpr std::uint8_t NothingToDraw = 1;

int randomPoint() {
  return randomBelow(PointCount) + 1;
}

// Whether any own stone has an empty neighbour; without one the draw below could not end.
bool hasLegalSlide(const BoardView& view) {
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    if (view[a] != Own) {
      continue;
    }
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      if (view[b] == Empty && adjacent(a, b)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void RandomPlayerInit() {
  seedFromClock();
}

void RandomPlayer(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  if (placingPhase(moveNo)) {
    if (!anyPointHolds(view, Empty)) {
      from = NothingToDraw;
      return;
    }
    do {
      from = static_cast<std::uint8_t>(randomPoint());
    } while (view[from] != Empty);
    return;
  }
  // Drawing an own stone and an empty point independently until they are adjacent makes
  // every legal slide equally likely.
  const bool canSlide = hasLegalSlide(view);
  from = NothingToDraw;
  to = NothingToDraw;
  // A blocked side with no own stone or no empty point has nothing to draw; a side that
  // can slide has both, so only a blocked side is looked at.
  if (!canSlide && (!anyPointHolds(view, Own) || !anyPointHolds(view, Empty))) {
    return;
  }
  while (!adjacent(from, to)) {
    do {
      from = static_cast<std::uint8_t>(randomPoint());
    } while (view[from] != Own);
    do {
      to = static_cast<std::uint8_t>(randomPoint());
    } while (view[to] != Empty);
    // Every stone blocked: this own stone and this empty point are the answer, and the
    // referee rules the foul.
    if (!canSlide) {
      return;
    }
  }
}

}  // namespace mill
