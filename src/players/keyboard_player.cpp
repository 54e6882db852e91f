#include "players/keyboard_player.h"

#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace mill {

namespace {

thread_local Point cursorPoint = 1;
thread_local int keyCode = 0;

// The cursor's arms reach this far from the point's centre.
constexpr int CursorArm = 2;

template <typename Accept>
void pickPoint(Accept accept) {
  do {
    toggleKeyboardCursor(cursorPoint);
    keyCode = readKey();
    toggleKeyboardCursor(cursorPoint);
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

void toggleKeyboardCursor(int point) {
  setWriteMode(WriteMode::Xor);
  setColour(Yellow);
  const int x = pointX(point);
  const int y = pointY(point);
  line(x - CursorArm, y, x + CursorArm, y);
  line(x, y - CursorArm, x, y + CursorArm);
  setWriteMode(WriteMode::Copy);
}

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
