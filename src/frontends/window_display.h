// Opening the window: SDL's video on a display that a person sees, and the window on it at
// the largest default size that fits on the desktop.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace mill {

// SDL is tidied up on every way out of a session, also after a failed start.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;

// Opens a window on the display, or leaves the reason in `whyNot`.
WindowHandle openWindow(Uint32 flags, bool withPanel, std::string& whyNot);

}  // namespace mill
