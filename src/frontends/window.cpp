#include "frontends/window.h"

#include <SDL.h>
#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/pc_keys.h"
#include "frontends/text_left_behind.h"
#include "frontends/viewing.h"
#include "frontends/window_display.h"
#include "frontends/window_keys.h"
#include "frontends/window_layout.h"
#include "frontends/window_panel.h"
#include "frontends/window_picture.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/graphics.h"

namespace mill {

namespace {

constexpr std::uint32_t ColourMask = 0x00FFFFFF;
constexpr std::uint32_t BorderColour = Opaque;

// Closing the window unwinds the program from inside the key wait; only runInWindow catches
// it. The host has no way to be told to stop, and unwinding leaves nothing half torn down.
struct WindowClosed {};

// Nearest neighbour: the source pixel under the centre of a target pixel.
int sourceIndex(int targetIndex, int targetSize, int sourceSize) {
  return (2 * targetIndex + 1) * sourceSize / (2 * targetSize);
}

class WindowFrontEnd final : public FrontEnd {
 public:
  WindowFrontEnd(SDL_Window* window, const WindowObserver& observer, const Viewing& viewing)
      : window_(window), observer_(observer), viewing_(viewing) {}

  int readKey() override {
    takeEvents();
    if (codes_.empty()) {
      present(false);
      if (viewing_.paceWentBy([this](int milliseconds) { return waitForKey(milliseconds); })) {
        return KeyPacer::Key;
      }
      while (codes_.empty()) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) != 0) {
          handle(event);
        }
      }
    }
    return codes_.take();
  }

  bool keyWaiting() override {
    takeEvents();
    const int wait = codes_.keyTestWaitMilliseconds();
    if (wait > 0 && codes_.empty()) {
      waitForKey(wait);
    }
    return !codes_.empty();
  }

  TimeOfDay timeOfDay() override { return systemTimeOfDay(); }

  void graphicsOpened() override { viewing_.graphicsOpened(); }

 private:
  // Handles events until a key code arrives or `milliseconds` have gone by; whether one came.
  bool waitForKey(int milliseconds) {
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(milliseconds);
    for (Uint64 now = SDL_GetTicks64(); codes_.empty() && now < deadline; now = SDL_GetTicks64()) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now)) != 0) {
        handle(event);
      }
    }
    return !codes_.empty();
  }

  void takeEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      handle(event);
    }
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        throw WindowClosed{};
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          throw WindowClosed{};
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          present(true);
        }
        break;
      case SDL_KEYDOWN:
        dropText_ = translateKeyDown(event.key.keysym, codes_);
        break;
      case SDL_KEYUP:
        dropText_ = false;
        break;
      case SDL_TEXTINPUT:
        if (!dropText_) {
          translateText(event.text.text, codes_);
        }
        dropText_ = false;
        break;
      default:
        break;
    }
  }

  // Draws the screen the program shows now, scaled into the window.
  void present(bool repaint) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
      return;
    }
    if (graphicsOpen()) {
      drawGraphicsScreen(picture_);
    } else {
      drawTextScreen(picture_);
    }
    const int width = surface->w;
    const int height = surface->h;
    canvas_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                   BorderColour);
    const SidePanel* panel = graphicsOpen() ? viewing_.panel : nullptr;
    const WindowLayout layout = layoutWindow(width, height, panel);
    const SDL_Rect area = layout.picture;
    columns_.resize(static_cast<std::size_t>(area.w));
    for (int x = 0; x < area.w; ++x) {
      columns_[static_cast<std::size_t>(x)] = sourceIndex(x, area.w, picture_.width);
    }
    for (int y = 0; y < area.h; ++y) {
      const int sourceRow = sourceIndex(y, area.h, picture_.height);
      std::uint32_t* target =
          &canvas_[static_cast<std::size_t>(area.y + y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(area.x)];
      for (int x = 0; x < area.w; ++x) {
        target[x] = picture_.at(columns_[static_cast<std::size_t>(x)], sourceRow);
      }
    }
    if (panel != nullptr) {
      drawPanel(canvas_, *panel, layout, width, height);
    }
    copyToSurface(surface);
    SDL_UpdateWindowSurface(window_);
    if (observer_) {
      observe(surface, repaint);
    }
  }

  void copyToSurface(SDL_Surface* surface) {
    const int pitch = surface->w * static_cast<int>(sizeof(std::uint32_t));
    SDL_LockSurface(surface);
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, canvas_.data(), pitch,
                      surface->format->format, surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface);
  }

  // Reads the window's pixels back, so that the observer sees what the window really shows.
  void observe(SDL_Surface* surface, bool repaint) {
    WindowPicture shown;
    shown.windowId = SDL_GetWindowID(window_);
    shown.width = surface->w;
    shown.height = surface->h;
    shown.repaint = repaint;
    shown.pixels.resize(canvas_.size());
    SDL_LockSurface(surface);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                      surface->pitch, SDL_PIXELFORMAT_ARGB8888, shown.pixels.data(),
                      surface->w * static_cast<int>(sizeof(std::uint32_t)));
    SDL_UnlockSurface(surface);
    for (std::uint32_t& pixel : shown.pixels) {
      pixel &= ColourMask;
    }
    observer_(shown);
  }

  SDL_Window* window_;
  WindowObserver observer_;
  Viewing viewing_;
  PcKeys codes_;
  // The key just pressed types no text (it was pressed with Alt).
  bool dropText_ = false;
  Picture picture_;
  std::vector<std::uint32_t> canvas_;
  std::vector<int> columns_;
};

// The front end of this thread for as long as the program runs in the window.
struct Installed {
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
  explicit Installed(FrontEnd& frontEnd) { installFrontEnd(&frontEnd); }
  ~Installed() { installFrontEnd(nullptr); }
};

// What the program wrote last stays readable once the window has closed: the text screen's
// lines on standard output, as the terminal keeps them. The graphics screen leaves nothing.
void leaveTextScreen() {
  if (graphicsOpen()) {
    return;
  }
  std::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::fputs(plainText(textLeftBehind(unicode)).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

bool canOpenWindow() {
  const SdlSession session;
  std::string whyNot;
  return openWindow(SDL_WINDOW_HIDDEN, false, whyNot) != nullptr;
}

int runInWindow(const std::function<void()>& program, const WindowObserver& observer,
                const Viewing& viewing) {
  const SdlSession session;
  std::string whyNot;
  const WindowHandle window =
      openWindow(0, viewing.panel != nullptr && viewing.panel->open, whyNot);
  if (!window) {
    std::fprintf(stderr,
                 "mill: cannot open a window: %s.\n"
                 "Run it where a display is available, or play in the terminal with --terminal.\n",
                 whyNot.c_str());
    return EXIT_FAILURE;
  }
  SDL_StartTextInput();
  WindowFrontEnd frontEnd(window.get(), observer, viewing);
  const Installed installed(frontEnd);
  try {
    program();
  } catch (const WindowClosed&) {
    // The person closed the window: the program ends here, as it would at its own end.
  }
  leaveTextScreen();
  return EXIT_SUCCESS;
}

}  // namespace mill
