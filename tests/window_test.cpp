#include "frontends/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/watching.h"
#include "frontends/palette.h"
#include "host/match.h"
#include "platform/console.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "rules/board_display.h"
#include "watch/recorded_games.h"
#include "watch/replay_viewer.h"

namespace mill {
namespace {

// One thing the keyboard does, as SDL reports it.
struct Input {
  enum class Kind : std::uint8_t { Down, Up, Repeat, Text };
  Kind kind;
  SDL_Keycode key = SDLK_UNKNOWN;
  Uint16 modifiers = KMOD_NONE;
  std::string text;
  // The key's place on the keyboard, when it is not where the US layout has it.
  SDL_Scancode place = SDL_SCANCODE_UNKNOWN;
};

Input down(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
  return {Input::Kind::Down, key, modifiers, {}};
}
Input up(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
  return {Input::Kind::Up, key, modifiers, {}};
}
Input repeat(SDL_Keycode key) {
  return {Input::Kind::Repeat, key, KMOD_NONE, {}};
}
Input text(std::string typed) {
  return {Input::Kind::Text, SDLK_UNKNOWN, KMOD_NONE, std::move(typed)};
}

using Inputs = std::vector<Input>;

// A key that types nothing, pressed and released.
Inputs press(SDL_Keycode key) {
  return {down(key), up(key)};
}

// A key that types a character: the key goes down, the text arrives, the key comes up.
Inputs type(char character, Uint16 modifiers = KMOD_NONE) {
  const auto key = static_cast<SDL_Keycode>(std::tolower(static_cast<unsigned char>(character)));
  return {down(key, modifiers), text(std::string(1, character)), up(key, modifiers)};
}

Inputs together(Inputs first, const Inputs& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Called on the program's thread, where SDL knows the keyboard's layout.
void push(const Inputs& inputs, Uint32 windowId) {
  for (const Input& input : inputs) {
    SDL_Event event{};
    if (input.kind == Input::Kind::Text) {
      event.type = SDL_TEXTINPUT;
      event.text.windowID = windowId;
      SDL_strlcpy(event.text.text, input.text.c_str(), sizeof event.text.text);
    } else {
      event.type = input.kind == Input::Kind::Up ? SDL_KEYUP : SDL_KEYDOWN;
      event.key.windowID = windowId;
      event.key.state = input.kind == Input::Kind::Up ? SDL_RELEASED : SDL_PRESSED;
      event.key.repeat = input.kind == Input::Kind::Repeat ? 1 : 0;
      event.key.keysym.sym = input.key;
      event.key.keysym.scancode =
          input.place != SDL_SCANCODE_UNKNOWN ? input.place : SDL_GetScancodeFromKey(input.key);
      event.key.keysym.mod = input.modifiers;
    }
    SDL_PushEvent(&event);
  }
}

std::uint32_t rgb(const Rgb& colour) {
  return static_cast<std::uint32_t>(colour.red) << 16 |
         static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
}

// Where the screen lies in a window: the largest area of a 4 : 3 monitor, centred.
struct Area {
  int x;
  int y;
  int width;
  int height;
};

constexpr int MonitorWide = 4;
constexpr int MonitorHigh = 3;

Area areaIn(int windowWidth, int windowHeight) {
  if (windowWidth * MonitorHigh > windowHeight * MonitorWide) {
    const int width =
        static_cast<int>(std::lround(windowHeight * double{MonitorWide} / MonitorHigh));
    return {(windowWidth - width) / 2, 0, width, windowHeight};
  }
  const int height = static_cast<int>(std::lround(windowWidth * double{MonitorHigh} / MonitorWide));
  return {0, (windowHeight - height) / 2, windowWidth, height};
}

// A glyph row's leftmost pixel; the text cursor's pixel rows at the bottom of its cell.
constexpr unsigned LeftmostBit = 0x80U;
constexpr int CursorRows = 2;

// The colour of one pixel of the screen the program shows now, in its own resolution.
std::uint32_t screenPixel(int x, int y) {
  if (graphicsOpen()) {
    return rgb(PaletteRgb[static_cast<std::size_t>(getPixel(x, y))]);
  }
  const TextScreen& screen = textScreen();
  const int row = y / GlyphSize;
  const int column = x / GlyphSize;
  const TextCell& cell =
      screen.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  const int glyphRow = y % GlyphSize;
  const bool set =
      (glyph(static_cast<unsigned char>(cell.character))[static_cast<std::size_t>(glyphRow)] &
       (LeftmostBit >> (x % GlyphSize))) != 0;
  const bool cursor = row == screen.cursorRow && column == screen.cursorColumn &&
                      glyphRow >= GlyphSize - CursorRows;
  return set || cursor ? rgb(TextRgb[cell.attribute & TextForegroundBits]) : 0;
}

// Compares every pixel of the window with the screen scaled by nearest neighbour into its
// area, black around it. Empty when they agree, else the first difference and their count.
std::string differences(const WindowPicture& shown) {
  const bool graphics = graphicsOpen();
  const int sourceWidth = graphics ? ScreenWidth : TextColumns * GlyphSize;
  const int sourceHeight = graphics ? ScreenHeight : TextRows * GlyphSize;
  const Area area = areaIn(shown.width, shown.height);
  std::ostringstream first;
  int count = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const int ax = x - area.x;
      const int ay = y - area.y;
      std::uint32_t expected = 0;
      if (ax >= 0 && ax < area.width && ay >= 0 && ay < area.height) {
        const auto sx = static_cast<int>((ax + 0.5) * sourceWidth / area.width);
        const auto sy = static_cast<int>((ay + 0.5) * sourceHeight / area.height);
        expected = screenPixel(sx, sy);
      }
      const std::uint32_t actual =
          shown.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.width) +
                       static_cast<std::size_t>(x)];
      if (actual != expected && count++ == 0) {
        first << "pixel (" << x << ", " << y << ") of the " << shown.width << " x " << shown.height
              << " window shows " << std::hex << actual << " instead of " << expected;
      }
    }
  }
  if (count == 0) {
    return {};
  }
  return (graphics ? "graphics: " : "text: ") + first.str() + " (" + std::to_string(count) +
         " pixels differ)";
}

// Width over height of the stone at `point`, as it looks in the window: the run of its colour
// through the centre, across and down.
double stoneProportion(const WindowPicture& shown, int point) {
  const Area area = areaIn(shown.width, shown.height);
  const int cx = area.x + (2 * pointX(point) + 1) * area.width / (2 * ScreenWidth);
  const int cy = area.y + (2 * pointY(point) + 1) * area.height / (2 * ScreenHeight);
  auto at = [&](int x, int y) {
    return shown.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.width) +
                        static_cast<std::size_t>(x)];
  };
  const std::uint32_t colour = at(cx, cy);
  int left = cx;
  int right = cx;
  int top = cy;
  int bottom = cy;
  while (at(left - 1, cy) == colour) {
    --left;
  }
  while (at(right + 1, cy) == colour) {
    ++right;
  }
  while (at(cx, top - 1) == colour) {
    --top;
  }
  while (at(cx, bottom + 1) == colour) {
    ++bottom;
  }
  return static_cast<double>(right - left + 1) / (bottom - top + 1);
}

// SDL's video driver, whatever the environment says; SDL forgets it whenever it quits. The
// window's pixels are kept in SDL's own software framebuffer: through OpenGL, which SDL would
// try first, they would look the same, but the graphics drivers leak at exit.
void useDriver(const char* driver) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
}

// The offscreen driver is headless, and the window's pixels can be read back.
constexpr const char* Headless = "offscreen";

// Runs `program` in a window on a thread of its own, as a whole program with fresh module
// state; the exit status of runInWindow.
int runProgramInWindow(const std::function<void()>& program, const WindowObserver& observer,
                       const char* driver = Headless, const Viewing& viewing = {}) {
  useDriver(driver);
  int status = -1;
  std::thread thread([&] { status = runInWindow(program, observer, viewing); });
  thread.join();
  return status;
}

// Keys pressed at one wait of the program, and a size the window is given first.
struct Step {
  Inputs inputs;
  int resizeWidth = 0;
  int resizeHeight = 0;
  // The point of a stone whose roundness is measured on this wait's picture.
  int roundStone = 0;
};

struct Moves : GameObserver {
  void moveJudged(int side, std::uint8_t from, std::uint8_t /*to*/, Verdict verdict) override {
    answers.emplace_back(side, from);
    fouls += verdict == Verdict::Accepted ? 0 : 1;
  }
  std::vector<std::pair<int, int>> answers;
  int fouls = 0;
};

TEST(WindowTest, ShowsEveryScreenOfAMatchPlayedWithKeys) {
  const Inputs space = type(' ');
  const Inputs enter = press(SDLK_RETURN);
  const Inputs esc = press(SDLK_ESCAPE);
  // Two people at the keyboard. The shifted "M" moves the cursor right as the arrow does, "m"
  // does nothing.
  const std::vector<Step> steps{
      {type('7')},
      {type('7')},
      {space},
      {type('M', KMOD_LSHIFT)},  // point 1 to 8
      {type('m')},
      {enter},  // first game, move 1 on point 8
      {space, 0, 0, 8},
      {enter},                        // refused: the cursor starts on the stone just placed
      {press(SDLK_LEFT)},             // 8 to 1
      {press(SDLK_DOWN), 1000, 500},  // 1 to 2, in a window wider than the screen
      {enter},                        // move 2 on point 2
      {together(space, esc)},         // Esc already waiting: the game stops
      {space},
      {press(SDLK_F1)},  // second game
      {enter},           // move 1 on point 1
      {type('x')},
      {enter},              // refused
      {press(SDLK_DOWN)},   // 1 to 2
      {enter},              // move 2 on point 2
      {esc},                // Esc alone is the key the wait reads: the game goes on
      {press(SDLK_UP)},     // 2 to 1
      {press(SDLK_RIGHT)},  // 1 to 8
      {enter},              // move 3 on point 8
      {space},
      {press(SDLK_DOWN)},  // 8 to 16
      {enter},             // move 4 on point 16
      {together(space, esc)},
      {space},
      {type('x'), 500, 600},  // the text screen, in a window taller than the screen
      {type('N', KMOD_LSHIFT)},
  };

  std::size_t next = 0;
  std::vector<std::string> faults;
  int graphicsPictures = 0;
  int textPictures = 0;
  bool resizedRepaint = false;
  int resizeWidth = 0;
  int resizeHeight = 0;
  double proportion = 0;
  WindowPicture first;
  auto observer = [&](const WindowPicture& shown) {
    if (const std::string difference = differences(shown); !difference.empty()) {
      faults.push_back("wait " + std::to_string(next) + ": " + difference);
    }
    (graphicsOpen() ? graphicsPictures : textPictures) += 1;
    if (shown.repaint) {
      resizedRepaint |= shown.width == resizeWidth && shown.height == resizeHeight;
      return;
    }
    if (first.width == 0) {
      first = shown;
    }
    if (next == steps.size()) {
      faults.push_back("the program still waits for a key after the script");
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      return;
    }
    const Step& step = steps[next++];
    if (step.roundStone != 0) {
      proportion = stoneProportion(shown, step.roundStone);
    }
    if (step.resizeWidth != 0) {
      resizeWidth = step.resizeWidth;
      resizeHeight = step.resizeHeight;
      SDL_SetWindowSize(SDL_GetWindowFromID(shown.windowId), resizeWidth, resizeHeight);
    }
    push(step.inputs, shown.windowId);
  };
  Moves moves;
  const int status = runProgramInWindow(
      [&] { runProgram(builtInRoster(), &moves); },
      observer);

  EXPECT_EQ(status, EXIT_SUCCESS);
  EXPECT_EQ(next, steps.size()) << "the program ended before the script did";
  for (const std::string& fault : faults) {
    ADD_FAILURE() << fault;
  }
  EXPECT_GT(graphicsPictures, 0);
  EXPECT_GT(textPictures, 0);
  EXPECT_TRUE(resizedRepaint) << "the window was not drawn again when it was resized";
  EXPECT_EQ(first.width % ScreenWidth, 0) << first.width;
  EXPECT_EQ(first.width * MonitorHigh, first.height * MonitorWide)
      << first.width << " x " << first.height;
  EXPECT_NEAR(proportion, 1.0, 0.1) << "a stone does not look round";
  const std::vector<std::pair<int, int>> expected{{1, 8}, {2, 2}, {1, 1}, {2, 2}, {1, 8}, {2, 16}};
  EXPECT_EQ(moves.answers, expected);
  EXPECT_EQ(moves.fouls, 0);
}

TEST(WindowTest, TurnsKeysIntoPcKeyCodes) {
  struct Case {
    const char* name;
    Inputs inputs;
    std::vector<int> codes;
  };
  const std::vector<Case> cases{
      {"lower-case letter", type('m'), {'m'}},
      {"letter with shift", type('M', KMOD_LSHIFT), {'M'}},
      {"letter with caps lock", type('M', KMOD_CAPS), {'M'}},
      {"digit", type('7'), {'7'}},
      {"space", type(' '), {' '}},
      {"two characters in one text", {text("ab")}, {'a', 'b'}},
      {"a letter outside ASCII", {down(SDLK_c), text("\xC4\x8D"), up(SDLK_c)}, {}},
      {"Enter", press(SDLK_RETURN), {KeyEnter}},
      {"keypad Enter", press(SDLK_KP_ENTER), {KeyEnter}},
      {"Esc", press(SDLK_ESCAPE), {KeyEsc}},
      {"Backspace", press(SDLK_BACKSPACE), {8}},
      {"Tab", press(SDLK_TAB), {9}},
      {"up", press(SDLK_UP), {KeyExtended, ScanUp}},
      {"left", press(SDLK_LEFT), {KeyExtended, ScanLeft}},
      {"right", press(SDLK_RIGHT), {KeyExtended, ScanRight}},
      {"down", press(SDLK_DOWN), {KeyExtended, ScanDown}},
      {"F1", press(SDLK_F1), {KeyExtended, 59}},
      {"F12", press(SDLK_F12), {KeyExtended, 134}},
      {"Home", press(SDLK_HOME), {KeyExtended, 71}},
      {"Delete", press(SDLK_DELETE), {KeyExtended, 83}},
      {"keypad 8 without num lock", press(SDLK_KP_8), {KeyExtended, ScanUp}},
      {"keypad 8 with num lock",
       {down(SDLK_KP_8, KMOD_NUM), text("8"), up(SDLK_KP_8, KMOD_NUM)},
       {'8'}},
      {"shift alone", press(SDLK_LSHIFT), {}},
      {"Alt with a letter",
       {down(SDLK_a, KMOD_LALT), text("a"), up(SDLK_a, KMOD_LALT)},
       {KeyExtended, 30}},
      {"Alt with shift and a letter",
       {down(SDLK_m, KMOD_LALT | KMOD_LSHIFT), text("M"), up(SDLK_m, KMOD_LALT)},
       {KeyExtended, 50}},
      {"Alt with a letter where another layout has it: the key's place counts",
       {Input{Input::Kind::Down, SDLK_y, KMOD_LALT, {}, SDL_SCANCODE_Z}, text("y"),
        Input{Input::Kind::Up, SDLK_y, KMOD_LALT, {}, SDL_SCANCODE_Z}},
       {KeyExtended, 44}},
      {"Alt with a letter that types no text",
       {down(SDLK_q, KMOD_LALT), up(SDLK_q)},
       {KeyExtended, 16}},
      {"Alt with a digit",
       {down(SDLK_6, KMOD_LALT), text("6"), up(SDLK_6, KMOD_LALT)},
       {KeyExtended, 125}},
      {"Alt with '='", {down(SDLK_EQUALS, KMOD_LALT), up(SDLK_EQUALS)}, {KeyExtended, 131}},
      {"Alt with a key that has no code with Alt",
       {down(SDLK_COMMA, KMOD_LALT), text(","), up(SDLK_COMMA, KMOD_LALT)},
       {}},
      {"Alt with Esc is Esc", {down(SDLK_ESCAPE, KMOD_LALT), up(SDLK_ESCAPE)}, {KeyEsc}},
      {"AltGr typing a character",
       {down(SDLK_v, KMOD_RALT), text("@"), up(SDLK_v, KMOD_RALT)},
       {'@'}},
      {"a key held down",
       {down(SDLK_RIGHT), repeat(SDLK_RIGHT), up(SDLK_RIGHT)},
       {KeyExtended, ScanRight, KeyExtended, ScanRight}},
  };
  // Pressed after each case, so that a case that gives no code is seen to give none.
  const Inputs endOfCase{text("#")};
  constexpr int EndOfCase = '#';

  std::size_t next = 0;
  auto observer = [&](const WindowPicture& shown) {
    if (shown.repaint) {
      return;
    }
    push(next < cases.size() ? together(cases[next++].inputs, endOfCase) : endOfCase,
         shown.windowId);
  };
  bool waitingAtStart = true;
  std::vector<std::vector<int>> codes;
  std::vector<bool> waitingAfterFirst;
  const int status = runProgramInWindow(
      [&] {
        waitingAtStart = keyWaiting();
        for (std::size_t index = 0; index < cases.size(); ++index) {
          std::vector<int> read;
          int code = readKey();
          waitingAfterFirst.push_back(keyWaiting());
          for (; code != EndOfCase; code = readKey()) {
            read.push_back(code);
          }
          codes.push_back(read);
        }
      },
      observer);

  EXPECT_EQ(status, EXIT_SUCCESS);
  EXPECT_FALSE(waitingAtStart);
  ASSERT_EQ(codes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    EXPECT_EQ(codes[index], cases[index].codes) << cases[index].name;
    // Behind the first code something is still waiting, the end of the case at least.
    EXPECT_EQ(waitingAfterFirst[index], !cases[index].codes.empty()) << cases[index].name;
  }
}

TEST(WindowTest, TheKeyTestRightAfterAnEscWaitsForASecondOne) {
  // A person cannot press the second Esc before the program has taken the first: it arrives
  // a little later, while the host is already testing for a waiting key.
  static constexpr auto SecondEscDelay = std::chrono::milliseconds(50);
  std::thread late;
  bool pushed = false;
  auto observer = [&](const WindowPicture& shown) {
    if (shown.repaint || pushed) {
      return;
    }
    pushed = true;
    push(press(SDLK_ESCAPE), shown.windowId);
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.windowID = shown.windowId;
    escape.key.state = SDL_PRESSED;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.keysym.scancode = SDL_GetScancodeFromKey(SDLK_ESCAPE);
    late = std::thread([escape]() mutable {
      std::this_thread::sleep_for(SecondEscDelay);
      SDL_PushEvent(&escape);
    });
  };
  std::vector<int> codes;
  std::vector<bool> waiting;
  const int status = runProgramInWindow(
      [&] {
        codes.push_back(readKey());
        waiting.push_back(keyWaiting());
        codes.push_back(readKey());
        waiting.push_back(keyWaiting());
      },
      observer);
  late.join();
  EXPECT_EQ(status, EXIT_SUCCESS);
  EXPECT_EQ(codes, (std::vector<int>{KeyEsc, KeyEsc}));
  // The second Esc is seen as waiting; after it, nothing else comes.
  EXPECT_EQ(waiting, (std::vector<bool>{true, false}));
}

TEST(WindowTest, ClosingTheWindowEndsTheProgramAtOnce) {
  for (const bool closeButton : {true, false}) {
    SCOPED_TRACE(closeButton ? "the window's close button" : "a quit request");
    int waits = 0;
    auto observer = [&](const WindowPicture& shown) {
      if (shown.repaint) {
        return;
      }
      ++waits;
      // The first player's prompt, the second's, the start of the game, then the close.
      const std::vector<Inputs> keys{type('6'), type('6'), type(' ')};
      if (waits <= static_cast<int>(keys.size())) {
        push(keys[static_cast<std::size_t>(waits - 1)], shown.windowId);
        return;
      }
      SDL_Event event{};
      if (closeButton) {
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = shown.windowId;
      } else {
        event.type = SDL_QUIT;
      }
      SDL_PushEvent(&event);
      push(type(' '), shown.windowId);
    };
    bool returned = false;
    const int status = runProgramInWindow(
        [&] {
          runProgram(builtInRoster());
          returned = true;
        },
        observer);
    EXPECT_EQ(status, EXIT_SUCCESS);
    EXPECT_EQ(waits, 4);
    EXPECT_FALSE(returned);
  }
}

TEST(WindowTest, LeavesTheLastTextScreenOnStandardOutput) {
  setenv("LC_ALL", "C.UTF-8", 1);
  const std::string banner =
      "*************************************\n"
      "* MLYN - turnaj pocitacovych hracov *\n"
      "*************************************\n"
      "\n";
  struct Case {
    const char* name;
    std::vector<Inputs> keys;
    // Closes the window at the wait after the keys; otherwise the program ends by itself.
    bool close;
    std::string left;
  };
  const std::vector<Case> cases{
      // The Esc's echo, a left arrow, and the empty line the program wrote after it.
      {"Esc at a team prompt",
       {type('6'), press(SDLK_ESCAPE)},
       false,
       banner + "Prvy hrac:6\n\nDruhy hrac:\u2190\n\n"},
      {"the window closed at a team prompt",
       {type('6')},
       true,
       banner + "Prvy hrac:6\n\nDruhy hrac:\n"},
      {"the window closed during a game", {type('6'), type('6'), type(' ')}, true, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::size_t waits = 0;
    auto observer = [&](const WindowPicture& shown) {
      if (shown.repaint) {
        return;
      }
      if (waits < test.keys.size()) {
        push(test.keys[waits++], shown.windowId);
        return;
      }
      SDL_Event event{};
      event.type = SDL_QUIT;
      SDL_PushEvent(&event);
    };
    ::testing::internal::CaptureStdout();
    const int status = runProgramInWindow([] { runProgram(builtInRoster()); }, observer);
    const std::string left = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, EXIT_SUCCESS);
    EXPECT_EQ(waits, test.keys.size());
    EXPECT_EQ(left, test.left);
  }
}

// The part of a window that shows the graphics screen: the status bar spans it at its foot.
Area graphicsAreaOf(const WindowPicture& shown) {
  const std::uint32_t yellow = rgb(PaletteRgb[Yellow]);
  int left = shown.width;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (shown.pixels[static_cast<std::size_t>(y * shown.width + x)] == yellow) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  const int width = right - left + 1;
  const int height = width * MonitorHigh / MonitorWide;
  return {left, bottom - height + 1, width, height};
}

// What a window with the panel shows: how many pixels of the picture differ from the
// framebuffer and whether they all lie near `point` in `mark`'s colour; the colours shown
// outside the picture.
struct PanelLook {
  Area area{};
  int marked = 0;
  int strayDifferences = 0;
  std::vector<std::uint32_t> outside;
};

PanelLook lookAt(const WindowPicture& shown, int point, std::uint32_t mark) {
  PanelLook look;
  look.area = graphicsAreaOf(shown);
  const Area& area = look.area;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const std::uint32_t actual = shown.pixels[static_cast<std::size_t>(y * shown.width + x)];
      const int ax = x - area.x;
      const int ay = y - area.y;
      if (ax < 0 || ay < 0 || ax >= area.width || ay >= area.height) {
        if (actual != 0 &&
            std::find(look.outside.begin(), look.outside.end(), actual) == look.outside.end()) {
          look.outside.push_back(actual);
        }
        continue;
      }
      const int sx = (2 * ax + 1) * ScreenWidth / (2 * area.width);
      const int sy = (2 * ay + 1) * ScreenHeight / (2 * area.height);
      if (actual == screenPixel(sx, sy)) {
        continue;
      }
      const bool near = std::abs(sx - pointX(point)) <= 10 && std::abs(sy - pointY(point)) <= 9;
      (near && actual == mark ? look.marked : look.strayDifferences) += 1;
    }
  }
  return look;
}

// The games of the tests' records file.
RecordedGames fixtureRecords() {
  std::string problem;
  std::optional<RecordedGames> file =
      RecordedGames::open(MILL_FIXTURE_DIR "/records.jsonl", problem);
  if (!file) {
    throw std::runtime_error(problem);
  }
  return std::move(*file);
}

TEST(WindowTest, ShowsThePanelBesideTheBoardAndItsCaptionUnderItWhenThereIsNoRoom) {
  RecordedGames file = fixtureRecords();
  std::optional<ReplayViewer> viewer;
  SidePanel panel;
  const std::uint32_t white = rgb(TextRgb[PanelWhite]);
  PanelLook wide;
  PanelLook narrow;
  WindowPicture first;
  int waits = 0;
  const int narrowWidth = 640;
  const int narrowHeight = 480;
  auto observer = [&](const WindowPicture& shown) {
    if (shown.repaint) {
      if (shown.width == narrowWidth && shown.height == narrowHeight && narrow.area.width == 0) {
        narrow = lookAt(shown, 10, white);
        push(press(SDLK_ESCAPE), shown.windowId);
      }
      return;
    }
    if (++waits == 1) {
      first = shown;
      push(press(SDLK_RIGHT), shown.windowId);
      return;
    }
    wide = lookAt(shown, 10, white);
    SDL_SetWindowSize(SDL_GetWindowFromID(shown.windowId), narrowWidth, narrowHeight);
  };
  const int status = runProgramInWindow(
      [&] {
        viewer.emplace(file, 1, builtInRoster());
        viewer->run([&] { describeReplay(*viewer, panel); });
      },
      observer, Headless, Viewing{&panel, nullptr});
  EXPECT_EQ(status, EXIT_SUCCESS);
  // The window opens wider than the picture, for the column.
  EXPECT_GT(first.width * MonitorHigh, first.height * MonitorWide);
  EXPECT_EQ(wide.area.height, first.height);
  EXPECT_GT(wide.marked, 0) << "no ring around b4";
  EXPECT_EQ(wide.strayDifferences, 0) << "drawn over the picture";
  // The column's text: the teams in their colours, the move in white.
  for (const Rgb& colour :
       {TextRgb[PanelLightGreen], TextRgb[PanelLightRed], TextRgb[PanelWhite]}) {
    EXPECT_NE(std::find(wide.outside.begin(), wide.outside.end(), rgb(colour)), wide.outside.end());
  }
  // Narrowed to the picture's shape: a caption in grey under a smaller picture.
  ASSERT_GT(narrow.area.width, 0) << "not drawn again when narrowed";
  EXPECT_LT(narrow.area.height, narrowHeight);
  EXPECT_GT(narrow.marked, 0);
  EXPECT_EQ(narrow.strayDifferences, 0);
  EXPECT_EQ(narrow.outside, (std::vector<std::uint32_t>{rgb(TextRgb[LightGrey])}));
}

TEST(WindowTest, ThePacerPressesTheKeyWhenNobodyDoes) {
  RecordedGames file = fixtureRecords();
  std::optional<ReplayViewer> viewer;
  SidePanel panel;
  panel.open = false;
  KeyPacer pacer(1);
  std::vector<int> played;
  // Should the pacer press nothing, the window is closed after a while.
  std::atomic<bool> done = false;
  std::thread watchdog([&] {
    for (int tenths = 0; tenths < 100 && !done; ++tenths) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  auto observer = [&](const WindowPicture& shown) {
    if (!shown.repaint && viewer && viewer->played() == 5) {
      push(press(SDLK_ESCAPE), shown.windowId);
    }
  };
  runProgramInWindow(
      [&] {
        viewer.emplace(file, 1, builtInRoster());
        viewer->run([&] {
          played.push_back(viewer->played());
          pacer.pressNext(1);
        });
      },
      observer, Headless, Viewing{&panel, &pacer});
  done = true;
  watchdog.join();
  EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(WindowTest, SaysWhenNoWindowCanBeOpened) {
  constexpr const char* Missing = "no-such-driver";
  useDriver(Headless);
  EXPECT_TRUE(canOpenWindow());
  useDriver(Missing);
  EXPECT_FALSE(canOpenWindow());
  bool ran = false;
  testing::internal::CaptureStderr();
  const int status = runProgramInWindow([&] { ran = true; }, {}, Missing);
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, EXIT_SUCCESS);
  EXPECT_FALSE(ran);
  EXPECT_NE(message.find("cannot open a window"), std::string::npos) << message;
}

}  // namespace
}  // namespace mill
