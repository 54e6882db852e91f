// Roster entry 7: a person at the keyboard. A cross-shaped cursor on the board moves along
// the board's lines with the arrow keys; Enter chooses the point under it.
#pragma once

#include <array>

#include "rules/board.h"

namespace mill {

// Where each arrow takes the cursor from each point (index 1..24); a point with no line in
// that direction keeps the cursor.
using CursorTable = std::array<Point, 25>;
// clang-format off
constexpr CursorTable CursorRight{0,
    8, 10, 4, 5, 5, 6, 7, 7,  16, 18, 12, 13, 13, 6, 15, 15,  24, 18, 20, 21, 21, 14, 23, 23};
constexpr CursorTable CursorLeft{0,
    1, 2, 3, 3, 4, 14, 8, 1,  9, 2, 11, 11, 12, 22, 16, 9,  17, 10, 19, 19, 20, 22, 24, 17};
constexpr CursorTable CursorUp{0,
    1, 1, 2, 12, 6, 7, 7, 8,  9, 9, 10, 20, 14, 15, 15, 8,  17, 17, 18, 20, 22, 23, 23, 16};
constexpr CursorTable CursorDown{0,
    2, 3, 3, 4, 5, 5, 6, 16,  10, 11, 11, 4, 13, 13, 14, 24,  18, 19, 19, 12, 21, 21, 22, 24};
// clang-format on

// Draws or takes away the cross-shaped cursor at a point: drawn in XOR, it restores the
// picture when drawn twice.
void toggleKeyboardCursor(int point);

void KeyboardPlayer(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);

}  // namespace mill
