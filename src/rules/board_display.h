// The graphic board: three square rings of point circles around the points' centres (in
// the board), the stones as filled circles, and a one-line status bar at the bottom of the
// 320 x 200 screen. With the platform's drawing
// off (a headless program) resetting, painting and the status bar draw nothing.
#pragma once

#include <string_view>

#include "rules/board.h"

namespace mill {

// Clears the screen, draws the empty board and empties `board`, the board of the game that
// starts.
void resetBoard(Board& board);
// Draws ring r (1 inner, 2 middle, 3 outer) in the current drawing colour.
void drawRing(int r);
// Shows a stone of colour 1 or 2 at the point, or with colour 0 an empty point.
void paintPoint(int point, int colour);
// Replaces the text of the status bar.
void showStatus(std::string_view text);

}  // namespace mill
