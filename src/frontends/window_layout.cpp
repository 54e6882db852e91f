#include "frontends/window_layout.h"

#include <SDL.h>

#include <algorithm>

#include "frontends/viewing.h"
#include "platform/font.h"
#include "platform/graphics.h"

namespace mill {

namespace {

// The largest 4 : 3 rectangle in the middle of the window.
SDL_Rect pictureArea(int width, int height) {
  SDL_Rect area{0, 0, width, height};
  if (width * AspectHigh > height * AspectWide) {
    area.w = (2 * height * AspectWide + AspectHigh) / (2 * AspectHigh);
    area.x = (width - area.w) / 2;
  } else {
    area.h = (2 * width * AspectHigh + AspectWide) / (2 * AspectWide);
    area.y = (height - area.h) / 2;
  }
  return area;
}

// The picture beside the panel is large enough at twice the graphics screen's width.
constexpr int EnoughPictureWidth = 2 * ScreenWidth;

// The panel's text is the 8 x 8 font enlarged this many times for a window this high.
int panelGlyphScale(int height) {
  constexpr int HeightPerScale = 2 * ScreenHeight;
  return std::max(1, (height + HeightPerScale / 2) / HeightPerScale);
}

}  // namespace

int panelWidth(int height) {
  return PanelColumns * GlyphSize * panelGlyphScale(height);
}

WindowLayout layoutWindow(int width, int height, const SidePanel* panel) {
  WindowLayout layout;
  layout.picture = pictureArea(width, height);
  if (panel == nullptr) {
    return layout;
  }
  layout.glyphScale = panelGlyphScale(height);
  const int besidePanel = width - panelWidth(height);
  if (panel->open && besidePanel > 0 &&
      panelWorthItsRoom(pictureArea(besidePanel, height).w, layout.picture.w, EnoughPictureWidth)) {
    layout.picture = pictureArea(besidePanel, height);
    layout.column = true;
    layout.columnLeft = besidePanel;
    return layout;
  }
  // The caption's strip: a line of text with half a line above and below it.
  const int strip = 2 * GlyphSize * layout.glyphScale;
  if (!panel->caption.empty() && height > 2 * strip) {
    layout.picture = pictureArea(width, height - strip);
    layout.caption = true;
    layout.captionTop = layout.picture.y + layout.picture.h + strip / 4;
  }
  return layout;
}

}  // namespace mill
