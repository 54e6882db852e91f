// The PC's key codes as both front ends deliver them, and the key codes read from a terminal
// or a window but not yet taken by the program.
#pragma once

#include <deque>
#include <optional>

#include "platform/keyboard.h"

namespace mill {

// Keys that type a control character (Backspace is in the platform's keyboard header).
constexpr int KeyTab = 9;

// The scan codes that follow the 0 of an extended key: the function keys and the editing
// keys (the arrows and the keys that page are in the platform's keyboard header, where the
// players and the replays read them).
constexpr int ScanF1 = 59;
constexpr int FunctionKeysInARow = 10;  // F1 to F10 have consecutive scan codes
constexpr int ScanF11 = 133;
constexpr int ScanF12 = 134;
constexpr int ScanInsert = 82;
constexpr int ScanDelete = 83;

// The scan code of F1..F12.
constexpr int functionKeyScanCode(int number) {
  return number <= FunctionKeysInARow ? ScanF1 + number - 1 : ScanF11 + number - 11;
}

// A letter, a digit, '-' or '=' typed with Alt held is an extended key: 0, then the scan code
// this returns. Other characters have no code with Alt and give no key at all.
std::optional<int> altScanCode(char character);

// The key codes read but not yet taken: the scan code behind an extended key's 0, or keys
// that the key test found. Right after the program has taken an Esc, the key test waits a
// moment for a second one (see EscPairMilliseconds).
class PcKeys {
 public:
  bool empty() const { return codes_.empty(); }
  void push(int code) { codes_.push_back(code); }
  void pushExtended(int scanCode) { codes_.insert(codes_.end(), {KeyExtended, scanCode}); }

  // The next code; the queue must not be empty.
  int take();

  // How long this key test may wait for a key to arrive when none is waiting: the pair
  // time right after an Esc was taken, otherwise 0. Each Esc gives one key test the wait.
  int keyTestWaitMilliseconds();

 private:
  std::deque<int> codes_;
  bool escJustTaken_ = false;
};

}  // namespace mill
