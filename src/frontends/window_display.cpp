#include "frontends/window_display.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontends/window_layout.h"
#include "platform/graphics.h"

namespace mill {

namespace {

constexpr const char* WindowTitle = "Mlyn";

// The default window is the graphics screen this many times as wide, the largest that fits
// on the desktop; the window can be resized from there.
constexpr std::array DefaultScales{4, 3, 2};
// Room on the desktop for the window's title bar and the desktop's own panels.
constexpr int DesktopMargin = 64;
// Below this the status line's characters can no longer be told apart.
constexpr int MinimumWidth = ScreenWidth;
constexpr int MinimumHeight = ScreenWidth * AspectHigh / AspectWide;

// The drivers SDL falls back to when no display can be opened show nothing to anybody.
bool showsNothing(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

bool nonEmpty(const char* text) {
  return text != nullptr && *text != '\0';
}

bool driverChosenByName() {
  return nonEmpty(SDL_GetHint(SDL_HINT_VIDEODRIVER));
}

bool displayNamed() {
  return nonEmpty(std::getenv("DISPLAY")) || nonEmpty(std::getenv("WAYLAND_DISPLAY"));
}

// Starts SDL's video on a display that a person sees, or leaves the reason in `whyNot`.
bool startVideo(std::string& whyNot) {
  const bool chosenByName = driverChosenByName();
  if (!displayNamed() && !chosenByName) {
    whyNot = "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  // A turn-based game leaves the desktop's screen saver alone while the person thinks.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL's own handlers turn Ctrl-C and SIGTERM into a quit event: the program then ends as
  // when the window is closed.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    whyNot = SDL_GetError();
    return false;
  }
  if (showsNothing(SDL_GetCurrentVideoDriver()) && !chosenByName) {
    whyNot = "the display named by DISPLAY or WAYLAND_DISPLAY cannot be opened";
    return false;
  }
  return true;
}

SDL_Point defaultSize(bool withPanel) {
  SDL_Rect desktop{};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
    desktop = {0, 0, 0, 0};
  }
  int scale = DefaultScales.back();
  for (const int candidate : DefaultScales) {
    const int height = ScreenWidth * candidate * AspectHigh / AspectWide;
    const int width = ScreenWidth * candidate + (withPanel ? panelWidth(height) : 0);
    if (width <= desktop.w && height <= desktop.h - DesktopMargin) {
      scale = candidate;
      break;
    }
  }
  const int height = ScreenWidth * scale * AspectHigh / AspectWide;
  return {ScreenWidth * scale + (withPanel ? panelWidth(height) : 0), height};
}

}  // namespace

WindowHandle openWindow(Uint32 flags, bool withPanel, std::string& whyNot) {
  if (!startVideo(whyNot)) {
    return nullptr;
  }
  const SDL_Point size = defaultSize(withPanel);
  WindowHandle window(SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       size.x, size.y, flags | SDL_WINDOW_RESIZABLE));
  if (!window) {
    whyNot = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window.get(), MinimumWidth, MinimumHeight);
  return window;
}

}  // namespace mill
