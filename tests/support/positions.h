// Positions the host can hand a player: reached from the empty board by legal moves that
// complete no mill, as the player to move sees them, with the answer bytes the previous
// call left behind.
#pragma once

#include <cstdint>
#include <vector>

#include "rules/board.h"

namespace mill::test {

struct HandedPosition {
  BoardView view;
  std::int16_t moveNo = 1;
  // Entry values of the answer bytes: the other side's last answer (0, 0 before move 1).
  std::uint8_t from = 0;
  std::uint8_t to = 0;
};

// A view with own stones on `own`, opponent stones on `opponent`, every other point empty.
BoardView viewOf(const std::vector<int>& own, const std::vector<int>& opponent);

// `count` positions, drawn reproducibly from `seed`, spread over moves 1 to 80; about one in
// twenty is a moving-phase position that leaves the side to move without a legal slide.
std::vector<HandedPosition> handedPositions(int count, std::uint64_t seed);

// Whether the answer is one the referee accepts, decided without the referee.
bool isLegalAnswer(const HandedPosition& position, std::uint8_t from, std::uint8_t to);

// Every legal answer as (from, to); `to` is 0 for placements.
std::vector<std::pair<std::uint8_t, std::uint8_t>> legalAnswers(const BoardView& view,
                                                                std::int16_t moveNo);

}  // namespace mill::test
