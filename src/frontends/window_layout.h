// Where the picture and the panel go in a window of a given size: the picture as on a 4 : 3
// monitor, beside the panel's column or above its caption when there is room for them.
#pragma once

#include <SDL.h>

#include "frontends/viewing.h"

namespace mill {

// Both screens filled a 4 : 3 monitor, whatever their resolution; so does the picture here.
constexpr int AspectWide = 4;
constexpr int AspectHigh = 3;

// The width of the panel's column in a window this high.
int panelWidth(int height);

// Where the picture goes, and the panel's column or its caption when there is a panel.
struct WindowLayout {
  SDL_Rect picture{};
  bool column = false;
  bool caption = false;
  int columnLeft = 0;
  int captionTop = 0;
  int glyphScale = 1;
};

// `panel` is null where no panel is shown (on the text screen, or with nobody watching).
WindowLayout layoutWindow(int width, int height, const SidePanel* panel);

}  // namespace mill
