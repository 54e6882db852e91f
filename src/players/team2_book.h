// The opening book of the Team 2 player: a scripted start for the side that moves first.
// It opens on point 16 and then follows fixed lines of placements, chosen by where the
// opponent put its first stone and, in four branches, its next one. It never looks at the
// board: it reads the opponent's replies from the answer byte the opponent left behind.
#pragma once

#include <cstdint>

#include "rules/board.h"

namespace mill::team2 {

// The two book states with a fixed meaning; every other value is a step inside the book.
constexpr std::int16_t OpeningStart = 10;
constexpr std::int16_t OpeningFinished = 999;

// The book state, shared by every call of the player in this program (both sides, when the
// player plays itself).
std::int16_t openingState();
// A new game in which this side moves first: the next book step is the opening placement.
void startOpening();
// The book gives no more answers in this game.
void finishOpening();
// The book as the program starts with it: finished, and openingMirror not set.
void restartOpening();

// Whether the book follows a branch through its symmetry; set when a symmetric branch is
// entered and kept until the next one.
bool openingMirror();

// Exchanges the outer and the inner ring position by position when openingMirror is set;
// otherwise, and for the middle ring, every point stays.
Point ringSwap(Point p);
// Reflects the board about its vertical axis, ring by ring, when openingMirror is set;
// otherwise, and on the axis, every point stays.
Point leftRightMirror(Point p);

// One book step. `from` holds the opponent's last answer on entry; it is read as the reply
// where the book decides on a line. Either writes one point into `from` and returns true, or
// returns false when the book is finished (then `from` is untouched). Never writes `to` and
// never checks the board.
bool openingMove(std::uint8_t& from);

}  // namespace mill::team2
