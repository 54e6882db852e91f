// Keys as PC key codes: printable characters as their code, Enter 13, Esc 27, and an
// extended key as 0 followed by its scan code.
#pragma once

#include "platform/frontend.h"

namespace mill {

constexpr int KeyExtended = 0;
constexpr int KeyBackspace = 8;
constexpr int KeyEnter = 13;
constexpr int KeyEsc = 27;
constexpr int ScanUp = 72;
constexpr int ScanLeft = 75;
constexpr int ScanRight = 77;
constexpr int ScanDown = 80;
constexpr int ScanHome = 71;
constexpr int ScanPageUp = 73;
constexpr int ScanEnd = 79;
constexpr int ScanPageDown = 81;

// Two Esc presses this close together count as pressed together: a person cannot press the
// second one before the program has taken the first. Front ends that a person types on let
// the key test after an Esc wait this long for the second.
constexpr int EscPairMilliseconds = 300;

// One key code, waiting for it.
inline int readKey() {
  FrontEnd& keys = frontEnd();
  if (VirtualClock* clock = keys.unattendedClock()) {
    clock->step();
    return FrontEnd::UnattendedKey;
  }
  return keys.readKey();
}
// Whether a key code is waiting to be read.
inline bool keyWaiting() {
  FrontEnd& keys = frontEnd();
  return keys.unattendedClock() == nullptr && keys.keyWaiting();
}

}  // namespace mill
