#include "frontends/window.h"

#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/palette.h"
#include "frontends/pc_keys.h"
#include "frontends/text_left_behind.h"
#include "frontends/viewing.h"
#include "platform/console.h"
#include "platform/font.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace mill {

namespace {

constexpr const char* WindowTitle = "Mlyn";

// Both screens filled a 4 : 3 monitor, whatever their resolution; so does the picture here.
constexpr int AspectWide = 4;
constexpr int AspectHigh = 3;

// The default window is the graphics screen this many times as wide, the largest that fits
// on the desktop; the window can be resized from there.
constexpr std::array DefaultScales{4, 3, 2};
// Room on the desktop for the window's title bar and the desktop's own panels.
constexpr int DesktopMargin = 64;
// Below this the status line's characters can no longer be told apart.
constexpr int MinimumWidth = ScreenWidth;
constexpr int MinimumHeight = ScreenWidth * AspectHigh / AspectWide;

// The text screen as the graphics adapter drew it: 80 x 25 cells of 8 x 8 pixels.
constexpr int TextWidth = TextColumns * GlyphSize;
constexpr int TextHeight = TextRows * GlyphSize;
// The text cursor is the bottom two pixel rows of its cell, as on that adapter.
constexpr int CursorTop = GlyphSize - 2;
// A glyph row's leftmost pixel.
constexpr unsigned LeftmostBit = 0x80U;

constexpr std::uint32_t Opaque = 0xFF000000;
constexpr std::uint32_t ColourMask = 0x00FFFFFF;
constexpr std::uint32_t BorderColour = Opaque;

// Printable characters arrive as text input, in the keyboard's layout and with shift and caps
// lock applied. The keys below type no text and are read from their key-down events.
struct PlainKey {
  SDL_Keycode key;
  int code;
};

constexpr std::array PlainKeys{
    PlainKey{SDLK_RETURN, KeyEnter},        PlainKey{SDLK_RETURN2, KeyEnter},
    PlainKey{SDLK_KP_ENTER, KeyEnter},      PlainKey{SDLK_ESCAPE, KeyEsc},
    PlainKey{SDLK_BACKSPACE, KeyBackspace}, PlainKey{SDLK_TAB, KeyTab},
};

// Extended keys: 0, then the PC's scan code.
struct ExtendedKey {
  SDL_Keycode key;
  int scanCode;
};

// clang-format off
constexpr std::array ExtendedKeys{
    ExtendedKey{SDLK_F1, functionKeyScanCode(1)},   ExtendedKey{SDLK_F2, functionKeyScanCode(2)},
    ExtendedKey{SDLK_F3, functionKeyScanCode(3)},   ExtendedKey{SDLK_F4, functionKeyScanCode(4)},
    ExtendedKey{SDLK_F5, functionKeyScanCode(5)},   ExtendedKey{SDLK_F6, functionKeyScanCode(6)},
    ExtendedKey{SDLK_F7, functionKeyScanCode(7)},   ExtendedKey{SDLK_F8, functionKeyScanCode(8)},
    ExtendedKey{SDLK_F9, functionKeyScanCode(9)},   ExtendedKey{SDLK_F10, functionKeyScanCode(10)},
    ExtendedKey{SDLK_F11, functionKeyScanCode(11)}, ExtendedKey{SDLK_F12, functionKeyScanCode(12)},
    ExtendedKey{SDLK_HOME, ScanHome},     ExtendedKey{SDLK_UP, ScanUp},
    ExtendedKey{SDLK_PAGEUP, ScanPageUp}, ExtendedKey{SDLK_LEFT, ScanLeft},
    ExtendedKey{SDLK_RIGHT, ScanRight},   ExtendedKey{SDLK_END, ScanEnd},
    ExtendedKey{SDLK_DOWN, ScanDown},     ExtendedKey{SDLK_PAGEDOWN, ScanPageDown},
    ExtendedKey{SDLK_INSERT, ScanInsert}, ExtendedKey{SDLK_DELETE, ScanDelete},
};

// With num lock off the keypad is a second set of these keys; with it on, its keys type digits.
constexpr std::array KeypadKeys{
    ExtendedKey{SDLK_KP_7, ScanHome},     ExtendedKey{SDLK_KP_8, ScanUp},
    ExtendedKey{SDLK_KP_9, ScanPageUp},   ExtendedKey{SDLK_KP_4, ScanLeft},
    ExtendedKey{SDLK_KP_6, ScanRight},    ExtendedKey{SDLK_KP_1, ScanEnd},
    ExtendedKey{SDLK_KP_2, ScanDown},     ExtendedKey{SDLK_KP_3, ScanPageDown},
    ExtendedKey{SDLK_KP_0, ScanInsert},   ExtendedKey{SDLK_KP_PERIOD, ScanDelete},
};
// clang-format on

constexpr unsigned char FirstPrintable = ' ';
constexpr unsigned char LastPrintable = '~';

// Closing the window unwinds the program from inside the key wait; only runInWindow catches
// it. The host has no way to be told to stop, and unwinding leaves nothing half torn down.
struct WindowClosed {};

template <typename Table>
const typename Table::value_type* findKey(const Table& table, SDL_Keycode key) {
  for (const auto& entry : table) {
    if (entry.key == key) {
      return &entry;
    }
  }
  return nullptr;
}

// The character that the key at this place on the keyboard types on a US keyboard: the PC's
// scan codes name places, whatever the layout.
char usCharacterAt(SDL_Scancode place) {
  if (place >= SDL_SCANCODE_A && place <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (place - SDL_SCANCODE_A));
  }
  if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_9) {
    return static_cast<char>('1' + (place - SDL_SCANCODE_1));
  }
  switch (place) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    default:
      return '\0';
  }
}

// A key that types a character, pressed with the left Alt: the letters, digits, '-' and '='
// are extended keys then, and no key types text. The right Alt is left out: on the layouts
// of many countries it is AltGr, which types characters.
bool typedWithAlt(const SDL_Keysym& keysym) {
  const bool typewriterKey = usCharacterAt(keysym.scancode) != '\0' ||
                             (keysym.sym >= FirstPrintable && keysym.sym <= LastPrintable);
  return typewriterKey && (keysym.mod & KMOD_LALT) != 0 && (keysym.mod & KMOD_CTRL) == 0;
}

// The key codes of a key going down; true when the text this press types is to be dropped.
bool translateKeyDown(const SDL_Keysym& keysym, PcKeys& codes) {
  if (typedWithAlt(keysym)) {
    if (const auto scanCode = altScanCode(usCharacterAt(keysym.scancode))) {
      codes.pushExtended(*scanCode);
    }
    return true;
  }
  if (const auto* plain = findKey(PlainKeys, keysym.sym)) {
    codes.push(plain->code);
    return false;
  }
  const ExtendedKey* extended = findKey(ExtendedKeys, keysym.sym);
  if (extended == nullptr && (keysym.mod & KMOD_NUM) == 0) {
    extended = findKey(KeypadKeys, keysym.sym);
  }
  if (extended != nullptr) {
    codes.pushExtended(extended->scanCode);
  }
  return false;
}

// Text input is UTF-8; the PC's key codes cover only ASCII, so other characters are dropped.
void translateText(std::string_view text, PcKeys& codes) {
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= FirstPrintable && byte <= LastPrintable) {
      codes.push(byte);
    }
  }
}

std::uint32_t packed(const Rgb& colour) {
  return Opaque | static_cast<std::uint32_t>(colour.red) << 16 |
         static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
}

// The screen the program shows now, in its own resolution.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  void resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Opaque);
  }
  std::uint32_t& at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

void drawGraphicsScreen(Picture& picture) {
  picture.resize(ScreenWidth, ScreenHeight);
  const Framebuffer& pixels = framebuffer();
  for (std::size_t index = 0; index < pixels.size(); ++index) {
    picture.pixels[index] = packed(PaletteRgb[pixels[index]]);
  }
}

void drawTextScreen(Picture& picture) {
  picture.resize(TextWidth, TextHeight);
  const TextScreen& screen = textScreen();
  for (int row = 0; row < TextRows; ++row) {
    for (int column = 0; column < TextColumns; ++column) {
      const TextCell& cell =
          screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      const std::uint32_t colour = packed(TextRgb[cell.attribute & TextForegroundBits]);
      const auto& rows = glyph(static_cast<unsigned char>(cell.character));
      const bool cursorHere = row == screen.cursorRow && column == screen.cursorColumn;
      for (int y = 0; y < GlyphSize; ++y) {
        for (int x = 0; x < GlyphSize; ++x) {
          const bool set = (rows[static_cast<std::size_t>(y)] & (LeftmostBit >> x)) != 0;
          if (set || (cursorHere && y >= CursorTop)) {
            picture.at(column * GlyphSize + x, row * GlyphSize + y) = colour;
          }
        }
      }
    }
  }
}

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

int panelWidth(int height) {
  return PanelColumns * GlyphSize * panelGlyphScale(height);
}

// Where the picture goes, and the panel's column or its caption when there is a panel.
struct WindowLayout {
  SDL_Rect picture{};
  bool column = false;
  bool caption = false;
  int columnLeft = 0;
  int captionTop = 0;
  int glyphScale = 1;
};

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

// Nearest neighbour: the source pixel under the centre of a target pixel.
int sourceIndex(int targetIndex, int targetSize, int sourceSize) {
  return (2 * targetIndex + 1) * sourceSize / (2 * targetSize);
}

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

// SDL is tidied up on every way out of a session, also after a failed start.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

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

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;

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

// Opens a window on the display, or leaves the reason in `whyNot`.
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

// The window's pixels as they are put together before they go to the window.
struct Canvas {
  std::vector<std::uint32_t>& pixels;
  int width;
  int height;

  void put(int x, int y, std::uint32_t colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] = colour;
    }
  }
};

// A line of the panel in the 8 x 8 font, enlarged `scale` times; the panel writes ASCII.
void drawLine(Canvas& canvas, int left, int top, int scale, std::string_view text, int colour) {
  const std::uint32_t shown =
      packed(TextRgb[static_cast<std::size_t>(colour) & TextForegroundBits]);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto& rows = glyph(static_cast<unsigned char>(text[k]));
    const int x0 = left + static_cast<int>(k) * GlyphSize * scale;
    for (int y = 0; y < GlyphSize * scale; ++y) {
      for (int x = 0; x < GlyphSize * scale; ++x) {
        if ((rows[static_cast<std::size_t>(y / scale)] & (LeftmostBit >> (x / scale))) != 0) {
          canvas.put(x0 + x, top + y, shown);
        }
      }
    }
  }
}

// A mark's ring, just outside the point's circle, over the picture in `area`.
void drawRing(Canvas& canvas, const SDL_Rect& area, const PointMark& mark) {
  // In the picture's columns: the circles reach 5 columns, the ring lies around 7.5.
  constexpr double RingRadius = 7.5;
  constexpr double RingHalfWidth = 0.9;
  const double perColumn = static_cast<double>(area.w) / ScreenWidth;
  const double perRow = static_cast<double>(area.h) / ScreenHeight;
  // The picture's pixels are 5 : 6, so that a ring is round where a point's circle is.
  const double centreX = area.x + (mark.x + 0.5) * perColumn;
  const double centreY = area.y + (mark.y + 0.5) * perRow;
  const double outer = (RingRadius + RingHalfWidth) * perColumn;
  const double inner = (RingRadius - RingHalfWidth) * perColumn;
  const std::uint32_t colour = packed(TextRgb[mark.colour & TextForegroundBits]);
  const int reach = static_cast<int>(outer) + 1;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const double x = dx + 0.5;
      const double y = dy + 0.5;
      const double distance = std::sqrt(x * x + y * y);
      if (distance >= inner && distance <= outer) {
        canvas.put(static_cast<int>(centreX) + dx, static_cast<int>(centreY) + dy, colour);
      }
    }
  }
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
      drawPanel(*panel, layout, width, height);
    }
    copyToSurface(surface);
    SDL_UpdateWindowSurface(window_);
    if (observer_) {
      observe(surface, repaint);
    }
  }

  void drawPanel(const SidePanel& panel, const WindowLayout& layout, int width, int height) {
    Canvas canvas{canvas_, width, height};
    if (panel.open) {
      for (const PointMark& mark : panel.marks) {
        drawRing(canvas, layout.picture, mark);
      }
    }
    const int scale = layout.glyphScale;
    // Lines of the column a little apart, and as far from the window's top and bottom.
    constexpr int LineGap = 3;
    const int line = (GlyphSize + LineGap) * scale;
    if (layout.caption) {
      drawLine(canvas, layout.picture.x, layout.captionTop, scale, panel.caption, LightGrey);
    }
    if (!layout.column) {
      return;
    }
    const int left = layout.columnLeft + GlyphSize * scale;
    const int top = line / 2;
    const int rows = (height - 2 * top) / line;
    forEachColumnLine(panel, rows, [&](int row, const PanelLine& text) {
      drawLine(canvas, left, top + line * row, scale, text.text, text.colour);
    });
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
