// The terminal front end: the text screens in the terminal's own text, the graphics screen
// drawn from the framebuffer in block or Braille characters, keys as PC key codes.
#pragma once

#include <functional>

#include "frontends/viewing.h"

namespace mill {

// Takes over the terminal, runs the program on it and gives the terminal back on every way
// out (the program's end, Ctrl-C, SIGTERM, SIGHUP), leaving the last text screen visible.
// Returns the process exit status: 0, or non-zero with a message on standard error when
// standard input and output are not a usable terminal. A signal that ends the program ends
// the process by that signal once the terminal is restored. What is given for the people
// watching is shown and done as the program goes.
int runInTerminal(const std::function<void()>& program, const Viewing& viewing = {});

}  // namespace mill
