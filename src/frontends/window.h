// The window front end: the graphics screen and the text screens in a window of their own,
// shown as on a 4 : 3 monitor with crisp pixels, keys as PC key codes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "frontends/viewing.h"

namespace mill {

// What the window showed, read back from it after it was drawn.
struct WindowPicture {
  std::uint32_t windowId = 0;
  int width = 0;
  int height = 0;
  // One 0xRRGGBB value per pixel, rows from the top.
  std::vector<std::uint32_t> pixels;
  // Drawn again during the same wait for a key, because the window was exposed or resized.
  bool repaint = false;
};

// Called on the program's thread each time the window has been drawn: once when the program
// starts to wait for a key with none waiting, and again for every repaint during that wait.
// Tests watch the window through it and press keys from it.
using WindowObserver = std::function<void(const WindowPicture&)>;

// Whether a window that a person can see can be opened here: a display is named in the
// environment (or SDL's video driver is chosen by name) and a window opens on it.
bool canOpenWindow();

// Opens the window, runs the program in it and closes it again. Returns the process exit
// status: 0 when the program ends, also when the person closes the window while it runs;
// 1, with a message on standard error, when no window can be opened (the program does not
// run then). What is given for the people watching is shown and done as the program goes;
// with a panel the window opens wider, to have room for the panel's column.
int runInWindow(const std::function<void()>& program, const WindowObserver& observer = {},
                const Viewing& viewing = {});

}  // namespace mill
