// What curses reads from the terminal, as PC key codes.
#pragma once

#include <cwchar>
#include <functional>
#include <optional>

#include "frontends/pc_keys.h"

namespace mill {

// One input from curses: a character, or one of curses' key codes.
struct CursesInput {
  bool keyCode;
  wint_t value;
};

// What came in at once behind the input just read, without waiting; nothing when no more
// input has arrived.
using NextInput = std::function<std::optional<CursesInput>()>;

// Queues the PC key codes of the key that begins with `input`; false when it is a key that
// has no code.
//
// A terminal sends Alt with a key as Esc followed at once by that key, and a key it has no
// name for in its description as Esc followed at once by the rest of the sequence. So an
// Esc counts as the Esc key only when nothing but another Esc comes right behind it; an Esc
// with a letter, a digit, '-' or '=' is that key with Alt (an extended key), and with
// anything else it is a key without a code, read to its end.
bool queueKey(CursesInput input, const NextInput& next, PcKeys& keys);

}  // namespace mill
