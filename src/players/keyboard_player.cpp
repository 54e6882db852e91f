#include "players/keyboard_player.h"

#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace mill {

namespace {

thread_local Point cursorPoint = 1;
thread_local int keyCode = 0;

constexpr int CursorArm = 2;

// The board's geometry, as the board display lays it out: ring r (1 inner, 3 outer) has
// half-width 30 r and half-height 25 r around (160, 100), positions from the top-left corner
// down the left side, along the bottom, up the right side and back along the top.
int pointX(int point) {
  const int position = (point - 1) % 8;
  const int halfWidth = 30 * (3 - (point - 1) / 8);
  constexpr std::array<int, 8> Column{-1, -1, -1, 0, 1, 1, 1, 0};
  return 160 + Column[static_cast<std::size_t>(position)] * halfWidth;
}

int pointY(int point) {
  const int position = (point - 1) % 8;
  const int halfHeight = 25 * (3 - (point - 1) / 8);
  constexpr std::array<int, 8> Row{-1, 0, 1, 1, 1, 0, -1, -1};
  return 100 + Row[static_cast<std::size_t>(position)] * halfHeight;
}

// Toggles the cross at the cursor; drawing it twice restores the picture.
void drawCursor() {
  setWriteMode(WriteMode::Xor);
  setColour(Yellow);
  const int x = pointX(cursorPoint);
  const int y = pointY(cursorPoint);
  line(x - CursorArm, y, x + CursorArm, y);
  line(x, y - CursorArm, x, y + CursorArm);
  setWriteMode(WriteMode::Copy);
}

template <typename Accept>
void pickPoint(Accept accept) {
  do {
    drawCursor();
    keyCode = readKey();
    drawCursor();
    if (keyCode == KeyExtended) {
      keyCode = readKey();
    }
    switch (keyCode) {
      case ScanRight:
        cursorPoint = CursorRight[cursorPoint];
        break;
      case ScanLeft:
        cursorPoint = CursorLeft[cursorPoint];
        break;
      case ScanUp:
        cursorPoint = CursorUp[cursorPoint];
        break;
      case ScanDown:
        cursorPoint = CursorDown[cursorPoint];
        break;
      default:
        break;
    }
    if (keyCode == KeyEnter && !accept(cursorPoint)) {
      keyCode = 0;
    }
  } while (keyCode != KeyEnter);
}

}  // namespace

void KeyboardPlayer(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) {
  // Every call puts the cursor afresh: on point 1 for a game's first move, else on the
  // point of the other side's last answer.
  // A `from` outside the board (never left by a judged answer) starts on point 1 too.
  const bool fromOnBoard = from >= FirstPoint && from <= LastPoint;
  cursorPoint = moveNo == 1 || !fromOnBoard ? 1 : from;
  if (placingPhase(moveNo)) {
    pickPoint([&](int point) { return view[point] == Empty; });
    from = cursorPoint;
    return;
  }
  pickPoint([&](int point) { return view[point] == Own; });
  from = cursorPoint;
  pickPoint([&](int point) { return point != from && view[point] == Empty; });
  to = cursorPoint;
}

}  // namespace mill
