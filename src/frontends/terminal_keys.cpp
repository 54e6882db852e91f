#include "frontends/terminal_keys.h"

#include <algorithm>
#include <array>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace mill {

namespace {

// The arrows and the editing keys as the PC's scan codes; the function keys follow KEY_F.
struct ExtendedKey {
  int curses;
  int scanCode;
};

constexpr std::array<ExtendedKey, 10> ExtendedKeys{{
    {KEY_UP, ScanUp},
    {KEY_DOWN, ScanDown},
    {KEY_LEFT, ScanLeft},
    {KEY_RIGHT, ScanRight},
    {KEY_HOME, ScanHome},
    {KEY_PPAGE, ScanPageUp},
    {KEY_END, ScanEnd},
    {KEY_NPAGE, ScanPageDown},
    {KEY_IC, ScanInsert},
    {KEY_DC, ScanDelete},
}};
constexpr int FunctionKeys = 12;

constexpr wint_t Esc = 0x1B;
constexpr wint_t Delete = 0x7F;
// Control sequences: Esc '[', parameter and intermediate bytes (0x20..0x3F), a final byte;
// or Esc 'O' and one byte.
constexpr wint_t SequenceIntroducer = '[';
constexpr wint_t SingleShift = 'O';
constexpr wint_t FirstParameter = 0x20;
constexpr wint_t FirstFinal = 0x40;

bool isEsc(const std::optional<CursesInput>& input) {
  return input && !input->keyCode && input->value == Esc;
}

bool queueCursesKey(int code, PcKeys& keys) {
  if (code == KEY_ENTER) {
    keys.push(KeyEnter);
    return true;
  }
  if (code == KEY_BACKSPACE) {
    keys.push(KeyBackspace);
    return true;
  }
  if (code >= KEY_F(1) && code < KEY_F(1) + FunctionKeys) {
    keys.pushExtended(functionKeyScanCode(code - KEY_F(1) + 1));
    return true;
  }
  const auto* found = std::find_if(ExtendedKeys.begin(), ExtendedKeys.end(),
                                   [&](const ExtendedKey& entry) { return entry.curses == code; });
  if (found == ExtendedKeys.end()) {
    // KEY_RESIZE among others: resizeterm queues it after each change of size, which the
    // front end has shown already.
    return false;
  }
  keys.pushExtended(found->scanCode);
  return true;
}

bool queueCharacter(wint_t character, PcKeys& keys) {
  if (character == L'\r' || character == L'\n') {
    keys.push(KeyEnter);
  } else if (character == Delete) {
    keys.push(KeyBackspace);
  } else if (character < Delete) {
    keys.push(static_cast<int>(character));
  } else {
    return false;
  }
  return true;
}

// Reads the rest of a control sequence after its introducer: parameter and intermediate
// bytes up to the final byte.
void skipSequence(const NextInput& next) {
  for (auto input = next(); input && !input->keyCode; input = next()) {
    if (input->value < FirstParameter || input->value >= FirstFinal) {
      return;
    }
  }
}

// The key that came right behind an Esc, pressed with Alt or sent as a sequence.
bool queueAfterEsc(const CursesInput& input, const NextInput& next, PcKeys& keys) {
  // Alt with a key that curses named (an arrow, say), or with a character outside ASCII.
  if (input.keyCode || input.value >= Delete) {
    return false;
  }
  if (input.value == SequenceIntroducer) {
    skipSequence(next);
    return false;
  }
  // Esc 'O' and a byte is a sequence; Esc 'O' alone is Alt with a capital O.
  if (input.value == SingleShift && next()) {
    return false;
  }
  const auto scanCode = altScanCode(static_cast<char>(input.value));
  if (!scanCode) {
    return false;
  }
  keys.pushExtended(*scanCode);
  return true;
}

}  // namespace

bool queueKey(CursesInput input, const NextInput& next, PcKeys& keys) {
  if (input.keyCode) {
    return queueCursesKey(static_cast<int>(input.value), keys);
  }
  if (input.value != Esc) {
    return queueCharacter(input.value, keys);
  }
  std::optional<CursesInput> behind = next();
  // Esc after Esc: each one before the last is a key of its own.
  bool queued = false;
  while (isEsc(behind)) {
    keys.push(KeyEsc);
    queued = true;
    behind = next();
  }
  if (!behind) {
    keys.push(KeyEsc);
    return true;
  }
  return queueAfterEsc(*behind, next, keys) || queued;
}

}  // namespace mill
