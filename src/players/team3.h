// Roster entry 3, a scripted player. As the first side it plays its opening book, which
// reads nothing but the opponent's last point; as the second side it places on the next
// empty point after the opponent's last one, or on a random empty point. It has no play of
// its own for the moving phase and answers there as it does when placing.
#pragma once

#include "rules/board.h"

namespace mill {

// The board reflected left to right: on every ring the positions 1 and 7, 2 and 6, 3 and 5
// change places. Every other value, 0 and anything above 24 included, comes back unchanged.
Point mirrorPoint(Point p);

// The outer and the inner ring exchanged. Every other value, the middle ring, 0 and anything
// above 24 included, comes back unchanged.
Point swapRings(Point p);

// The book and its frame as at program start, as move 1 of a game sets them. For a host that
// starts a game past move 1, which this player never sees then.
void Team3PlayerRestart();

// Writes only `from`; `to` keeps whatever the other side left in it.
void Team3Player(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

}  // namespace mill
