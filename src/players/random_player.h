// Roster entry 6: a random legal move, every legal move equally likely.
#pragma once

#include "rules/board.h"

namespace mill {

// Module initialisation, run once at program start: seeds the shared generator from the
// time of day.
void RandomPlayerInit();

void RandomPlayer(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

}  // namespace mill
