#include "frontends/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <numeric>
#include <optional>
#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "frontends/palette.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/font.h"
#include "platform/frontend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace mill {

// ---------------------------------------------------------------------------------------
// The screens as cells.

TerminalPicture::TerminalPicture(int columns, int rows)
    : columns(std::max(columns, 0)),
      rows(std::max(rows, 0)),
      cells(static_cast<std::size_t>(this->columns) * static_cast<std::size_t>(this->rows)) {}

const TerminalCell& TerminalPicture::at(int column, int row) const {
  return cells.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column));
}

TerminalCell& TerminalPicture::at(int column, int row) {
  return cells.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column));
}

namespace {

constexpr int PaletteSize = 4;
constexpr int ConsoleColours = 16;
constexpr std::uint8_t ConsoleForeground = 0x0F;
constexpr int ConsoleBackgroundShift = 4;
constexpr std::uint8_t ConsoleBackground = 0x07;

static_assert([] {
  for (std::size_t index = 0; index < PaletteConsoleColour.size(); ++index) {
    const Rgb palette = PaletteRgb[index];
    const Rgb console = TextRgb[PaletteConsoleColour[index]];
    if (palette.red != console.red || palette.green != console.green ||
        palette.blue != console.blue) {
      return false;
    }
  }
  return true;
}());

// How the PC's text screen shows the control characters 0..31, the one character a
// terminal cannot take as it is (the prompts echo Esc as character 27, a left arrow).
// clang-format off
constexpr std::array<char32_t, 32> ControlGlyphs{
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
// clang-format on
constexpr char32_t DeleteGlyph = U'\u2302';
constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char Delete = 0x7F;
// What stands for a character the terminal cannot show.
constexpr char32_t Unshowable = U'?';

char32_t shownCharacter(char character, bool unicode) {
  const auto code = static_cast<unsigned char>(character);
  if (code >= FirstPrintable && code < Delete) {
    return code;
  }
  if (!unicode || code > Delete) {
    return Unshowable;
  }
  return code == Delete ? DeleteGlyph : ControlGlyphs[code];
}

// A cell of the graphics picture is divided into dots, each a square part of the picture.
struct Division {
  int across;
  int down;
};

constexpr Division BrailleDivision{2, 4};
// One colour per cell; a cell is about twice as high as it is wide, so it counts as two dots
// high for the picture's shape.
constexpr Division BlockDivision{1, 2};
constexpr char32_t BrailleBlank = U'\u2800';
// The bit of each dot of a Braille character, by dot row and dot column.
constexpr std::array<std::array<int, 2>, 4> BrailleBits{
    {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}}};
// Yellow fills a cell where it covers at least three quarters of it.
constexpr int LineFillNumerator = 3;
constexpr int LineFillDenominator = 4;
// The glyph row at which a text's characters are placed: the middle of the capitals.
constexpr int TextMiddleRow = 3;

struct Layout {
  // The picture's size in dots and in cells, and its top-left cell.
  int dotsAcross;
  int dotsDown;
  int cellsAcross;
  int cellsDown;
  int left;
  int top;
};

// The largest picture of the screen's shape that fits: whole multiples of the framebuffer
// when there is room for it, else scaled down.
Layout layoutFor(int columns, int rows, Division division) {
  const int roomAcross = columns * division.across;
  const int roomDown = rows * division.down;
  const int whole = std::min(roomAcross / ScreenWidth, roomDown / ScreenHeight);
  int across = 0;
  int down = 0;
  if (whole >= 1) {
    across = ScreenWidth * whole;
    down = ScreenHeight * whole;
  } else if (roomAcross * ScreenHeight <= roomDown * ScreenWidth) {
    across = roomAcross;
    down = roomAcross * ScreenHeight / ScreenWidth;
  } else {
    across = roomDown * ScreenWidth / ScreenHeight;
    down = roomDown;
  }
  Layout layout{};
  layout.cellsAcross = across / division.across;
  layout.cellsDown = down / division.down;
  layout.dotsAcross = layout.cellsAcross * division.across;
  layout.dotsDown = layout.cellsDown * division.down;
  layout.left = (columns - layout.cellsAcross) / 2;
  layout.top = (rows - layout.cellsDown) / 2;
  return layout;
}

// The pixels of one dot along one axis: never empty, so that an enlarged picture repeats
// pixels and a reduced one takes every pixel into some dot.
struct Span {
  int first;
  int end;
};

Span spanOf(int dot, int dots, int pixels) {
  const int first = dot * pixels / dots;
  return {first, std::max(first + 1, (dot + 1) * pixels / dots)};
}

using Histogram = std::array<int, PaletteSize>;

Histogram countColours(const Framebuffer& pixels, Span across, Span down) {
  Histogram counts{};
  for (int y = down.first; y < down.end; ++y) {
    for (int x = across.first; x < across.end; ++x) {
      ++counts[pixels[static_cast<std::size_t>(y * ScreenWidth + x)]];
    }
  }
  return counts;
}

int distance(int colourA, int colourB) {
  const Rgb a = PaletteRgb[static_cast<std::size_t>(colourA)];
  const Rgb b = PaletteRgb[static_cast<std::size_t>(colourB)];
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// What a dot that covers pixels of several colours shows: a stone before a line, a line
// before the background, so that stones, lines and outlines survive a reduction; between
// the two stone colours the one rarer in the cell, which is the cursor's strokes on a stone.
int dotPriority(int colour) {
  return colour == LightGreen || colour == LightRed ? 2 : colour == Yellow ? 1 : 0;
}

int dotColour(const Histogram& dot, const Histogram& cell) {
  int chosen = -1;
  for (int colour = 0; colour < PaletteSize; ++colour) {
    if (dot[static_cast<std::size_t>(colour)] == 0) {
      continue;
    }
    if (chosen < 0 || dotPriority(colour) > dotPriority(chosen) ||
        (dotPriority(colour) == dotPriority(chosen) &&
         cell[static_cast<std::size_t>(colour)] < cell[static_cast<std::size_t>(chosen)])) {
      chosen = colour;
    }
  }
  return chosen;
}

// Yellow draws the board's lines and the circles' outlines, one pixel wide: it is drawn as
// dots and fills a cell only where it covers most of it (the status bar). Any other cell is
// filled with its commonest other colour: the black background, a stone, a stone under the
// cursor's strokes.
int brailleBackground(const Histogram& cell) {
  const int total = std::accumulate(cell.begin(), cell.end(), 0);
  if (cell[Yellow] * LineFillDenominator >= total * LineFillNumerator) {
    return Yellow;
  }
  int chosen = Yellow;
  for (int colour = 0; colour < PaletteSize; ++colour) {
    if (colour != Yellow && cell[static_cast<std::size_t>(colour)] > 0 &&
        (chosen == Yellow ||
         cell[static_cast<std::size_t>(colour)] > cell[static_cast<std::size_t>(chosen)])) {
      chosen = colour;
    }
  }
  return chosen;
}

// Two colours per Braille cell: the background fills it, the dots show the first other dot
// colour in the order above (the commonest among equals), and a dot of any further colour
// goes to the nearer of the two.
TerminalCell brailleCell(const std::array<int, 8>& dots, const Histogram& cell) {
  Histogram counts{};
  for (const int colour : dots) {
    ++counts[static_cast<std::size_t>(colour)];
  }
  const int background = brailleBackground(cell);
  int foreground = -1;
  for (int colour = 0; colour < PaletteSize; ++colour) {
    if (colour == background || counts[static_cast<std::size_t>(colour)] == 0) {
      continue;
    }
    if (foreground < 0 || dotPriority(colour) > dotPriority(foreground) ||
        (dotPriority(colour) == dotPriority(foreground) &&
         counts[static_cast<std::size_t>(colour)] > counts[static_cast<std::size_t>(foreground)])) {
      foreground = colour;
    }
  }
  const std::uint8_t shownBackground = PaletteConsoleColour[static_cast<std::size_t>(background)];
  if (foreground < 0) {
    return {U' ', shownBackground, shownBackground};
  }
  int bits = 0;
  for (std::size_t dot = 0; dot < dots.size(); ++dot) {
    const int colour = dots[dot];
    const bool lit =
        colour == foreground ||
        (colour != background && distance(colour, foreground) <= distance(colour, background));
    if (lit) {
      bits |= BrailleBits[dot / 2][dot % 2];
    }
  }
  return {BrailleBlank + static_cast<char32_t>(bits),
          PaletteConsoleColour[static_cast<std::size_t>(foreground)], shownBackground};
}

// One colour per block: whatever is drawn in it rather than the black background.
TerminalCell blockCell(const Histogram& cell) {
  int chosen = Black;
  for (int colour = Black + 1; colour < PaletteSize; ++colour) {
    if (cell[static_cast<std::size_t>(colour)] > 0 &&
        (chosen == Black ||
         cell[static_cast<std::size_t>(colour)] > cell[static_cast<std::size_t>(chosen)])) {
      chosen = colour;
    }
  }
  const std::uint8_t shown = PaletteConsoleColour[static_cast<std::size_t>(chosen)];
  return {U' ', shown, shown};
}

bool glyphPixel(const GraphicsText& text, int x, int y) {
  const int index = (x - text.x) / GlyphSize;
  const int column = (x - text.x) % GlyphSize;
  const auto& rows = glyph(static_cast<unsigned char>(text.text[static_cast<std::size_t>(index)]));
  return (rows[static_cast<std::size_t>(y - text.y)] & (0x80U >> column)) != 0;
}

struct TextBox {
  int left;
  int top;
  int right;
  int bottom;
};

TextBox boxOf(const GraphicsText& text) {
  return {std::max(text.x, 0), std::max(text.y, 0),
          std::min(text.x + GlyphSize * static_cast<int>(text.text.size()), ScreenWidth) - 1,
          std::min(text.y + GlyphSize, ScreenHeight) - 1};
}

// Takes a text's glyphs out of the picture, so that the text can be shown as characters
// instead; returns the colour the text stands on, the commonest one between its glyphs.
int removeGlyphs(Framebuffer& pixels, const GraphicsText& text) {
  const TextBox box = boxOf(text);
  Histogram around{};
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      if (!glyphPixel(text, x, y)) {
        ++around[pixels[static_cast<std::size_t>(y * ScreenWidth + x)]];
      }
    }
  }
  const auto behind = static_cast<std::uint8_t>(
      std::distance(around.begin(), std::max_element(around.begin(), around.end())));
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      std::uint8_t& pixel = pixels[static_cast<std::size_t>(y * ScreenWidth + x)];
      if (glyphPixel(text, x, y) && pixel == text.colour) {
        pixel = behind;
      }
    }
  }
  return behind;
}

void drawPicture(TerminalPicture& picture, const Framebuffer& pixels, const Layout& layout,
                 CellDetail detail) {
  const Division division = detail == CellDetail::Braille ? BrailleDivision : BlockDivision;
  for (int cellRow = 0; cellRow < layout.cellsDown; ++cellRow) {
    for (int cellColumn = 0; cellColumn < layout.cellsAcross; ++cellColumn) {
      const int firstDotX = cellColumn * division.across;
      const int firstDotY = cellRow * division.down;
      const Span cellAcross{
          spanOf(firstDotX, layout.dotsAcross, ScreenWidth).first,
          spanOf(firstDotX + division.across - 1, layout.dotsAcross, ScreenWidth).end};
      const Span cellDown{spanOf(firstDotY, layout.dotsDown, ScreenHeight).first,
                          spanOf(firstDotY + division.down - 1, layout.dotsDown, ScreenHeight).end};
      const Histogram cell = countColours(pixels, cellAcross, cellDown);
      TerminalCell& shown = picture.at(layout.left + cellColumn, layout.top + cellRow);
      if (detail == CellDetail::Blocks) {
        shown = blockCell(cell);
        continue;
      }
      std::array<int, 8> dots{};
      for (int dotRow = 0; dotRow < division.down; ++dotRow) {
        for (int dotColumn = 0; dotColumn < division.across; ++dotColumn) {
          const Histogram dot =
              countColours(pixels, spanOf(firstDotX + dotColumn, layout.dotsAcross, ScreenWidth),
                           spanOf(firstDotY + dotRow, layout.dotsDown, ScreenHeight));
          dots[static_cast<std::size_t>(dotRow * division.across + dotColumn)] =
              dotColour(dot, cell);
        }
      }
      shown = brailleCell(dots, cell);
    }
  }
}

}  // namespace

TerminalPicture drawGraphicsScreen(int columns, int rows, CellDetail detail) {
  TerminalPicture picture(columns, rows);
  const Division division = detail == CellDetail::Braille ? BrailleDivision : BlockDivision;
  const Layout layout = layoutFor(picture.columns, picture.rows, division);
  if (layout.cellsAcross == 0 || layout.cellsDown == 0) {
    return picture;
  }
  Framebuffer pixels = framebuffer();
  const auto& texts = graphicsTexts();
  std::vector<int> behind;
  behind.reserve(texts.size());
  for (const GraphicsText& text : texts) {
    behind.push_back(removeGlyphs(pixels, text));
  }
  drawPicture(picture, pixels, layout, detail);
  const bool unicode = detail == CellDetail::Braille;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    const GraphicsText& text = texts[index];
    const TextBox box = boxOf(text);
    if (box.left > box.right || box.top > box.bottom) {
      continue;
    }
    const int middle = std::min(text.y + TextMiddleRow, box.bottom);
    const int row = layout.top + middle * layout.dotsDown / ScreenHeight / division.down;
    const int first = layout.left + box.left * layout.dotsAcross / ScreenWidth / division.across;
    const int skipped = (box.left - text.x) / GlyphSize;
    for (std::size_t character = static_cast<std::size_t>(skipped); character < text.text.size();
         ++character) {
      const int column = first + static_cast<int>(character) - skipped;
      if (column >= picture.columns) {
        break;
      }
      picture.at(column, row) = {shownCharacter(text.text[character], unicode),
                                 PaletteConsoleColour[static_cast<std::size_t>(text.colour)],
                                 PaletteConsoleColour[static_cast<std::size_t>(behind[index])]};
    }
  }
  return picture;
}

TerminalPicture drawTextScreen(int columns, int rows, bool unicode) {
  TerminalPicture picture(columns, rows);
  const TextScreen& screen = textScreen();
  const int scrolled = std::max(0, screen.cursorRow + 1 - picture.rows);
  const int shownRows = std::min(picture.rows, TextRows - scrolled);
  const int shownColumns = std::min(picture.columns, TextColumns);
  for (int row = 0; row < shownRows; ++row) {
    for (int column = 0; column < shownColumns; ++column) {
      const TextCell& cell =
          screen.cells[static_cast<std::size_t>(row + scrolled)][static_cast<std::size_t>(column)];
      picture.at(column, row) = {
          shownCharacter(cell.character, unicode),
          static_cast<std::uint8_t>(cell.attribute & ConsoleForeground),
          static_cast<std::uint8_t>((cell.attribute >> ConsoleBackgroundShift) &
                                    ConsoleBackground)};
    }
  }
  if (screen.cursorColumn < picture.columns && screen.cursorRow - scrolled < picture.rows) {
    picture.cursorColumn = screen.cursorColumn;
    picture.cursorRow = screen.cursorRow - scrolled;
  }
  return picture;
}

// ---------------------------------------------------------------------------------------
// The terminal.

namespace {

// Long enough for the rest of an arrow key's sequence to arrive, short enough that a lone
// Esc is taken at once.
constexpr int EscapeSequenceMs = 25;
constexpr int WaitForever = -1;
constexpr int NotATerminal = 1;
// How a shell reports a program ended by a signal, for when raising it again did not end it.
constexpr int ShellSignalStatus = 128;
// Console colours 8..15 are the bright ones.
constexpr int BrightColours = 8;
constexpr int ColourCube = 256;
constexpr int FirstCubeColour = 16;
constexpr int CubeSide = 6;
constexpr std::array<int, CubeSide> CubeLevels{0, 95, 135, 175, 215, 255};
constexpr int FirstGreyColour = 232;
constexpr int GreyBase = 8;
constexpr int GreyStep = 10;

// ---- Keys

// Function and editing keys as the PC's scan codes; the arrows are the ones the program uses.
struct ExtendedKey {
  int curses;
  int scanCode;
};

constexpr int FunctionKeys = 10;
constexpr int ScanF1 = 59;
constexpr std::array<ExtendedKey, 12> ExtendedKeys{{
    {KEY_UP, ScanUp},
    {KEY_DOWN, ScanDown},
    {KEY_LEFT, ScanLeft},
    {KEY_RIGHT, ScanRight},
    {KEY_HOME, 71},
    {KEY_PPAGE, 73},
    {KEY_END, 79},
    {KEY_NPAGE, 81},
    {KEY_IC, 82},
    {KEY_DC, 83},
    {KEY_F(11), 133},
    {KEY_F(12), 134},
}};
constexpr int KeyBackspace = 8;

// ---- Signals

// The signals that end the program; each one restores the terminal before it takes effect.
constexpr std::array<int, 4> EndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t endingSignal = 0;
volatile std::sig_atomic_t resizePending = 0;
// Written to by the signal handler so that a wait for a key wakes up.
int wakeReader = -1;
int wakeWriter = -1;

void onSignal(int number) {
  const int savedErrno = errno;
  if (number == SIGWINCH) {
    resizePending = 1;
  } else {
    endingSignal = number;
  }
  const char wake = 0;
  [[maybe_unused]] const ssize_t written = write(wakeWriter, &wake, 1);
  errno = savedErrno;
}

// Thrown from a wait for a key when a signal ends the program, so that the program unwinds
// to runInTerminal, which restores the terminal.
struct EndedBySignal {
  int signal;
};

void throwIfEnding() {
  if (endingSignal != 0) {
    throw EndedBySignal{endingSignal};
  }
}

// Catches the ending signals and resizes for as long as it lives.
class SignalCatcher {
 public:
  SignalCatcher() {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) == 0) {
      for (const int end : ends) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
      }
      wakeReader = ends[0];
      wakeWriter = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < EndingSignals.size(); ++index) {
      // A signal the program was started to ignore (nohup, for one) stays ignored.
      sigaction(EndingSignals[index], nullptr, &saved_[index]);
      if (saved_[index].sa_handler != SIG_IGN) {
        sigaction(EndingSignals[index], &action, nullptr);
      }
    }
    sigaction(SIGWINCH, &action, &saved_.back());
  }

  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;

  ~SignalCatcher() {
    for (std::size_t index = 0; index < EndingSignals.size(); ++index) {
      sigaction(EndingSignals[index], &saved_[index], nullptr);
    }
    sigaction(SIGWINCH, &saved_.back(), nullptr);
    close(wakeReader);
    close(wakeWriter);
    wakeReader = -1;
    wakeWriter = -1;
  }

 private:
  std::array<struct sigaction, EndingSignals.size() + 1> saved_{};
};

void drainWakes() {
  std::array<char, 64> buffer{};
  while (read(wakeReader, buffer.data(), buffer.size()) > 0) {
  }
}

// ---- Colours

enum class ColourRange : std::uint8_t { None, Eight, Sixteen, Cube };

// The terminal's colour numbers for the console's sixteen colours, and the colour pairs for
// the foreground and background combinations shown so far.
class Colours {
 public:
  Colours() {
    if (!has_colors() || start_color() == ERR) {
      return;
    }
    range_ = COLORS >= ColourCube && COLORS <= SHRT_MAX ? ColourRange::Cube
             : COLORS >= ConsoleColours                 ? ColourRange::Sixteen
                                                        : ColourRange::Eight;
    for (int colour = 0; colour < ConsoleColours; ++colour) {
      numbers_[static_cast<std::size_t>(colour)] = numberOf(colour);
    }
  }

  ColourRange range() const { return range_; }

  // The terminal's number for a console colour; bright colours need the bold attribute on a
  // terminal of eight colours.
  short number(int colour) const { return numbers_[static_cast<std::size_t>(colour)]; }
  bool needsBold(int foreground) const {
    return range_ == ColourRange::Eight && foreground >= BrightColours;
  }

  void style(const TerminalCell& cell, attr_t& attributes, short& pair) {
    attributes = A_NORMAL;
    pair = 0;
    if (range_ == ColourRange::None) {
      if (cell.background != ConsoleBlack) {
        attributes = A_REVERSE;
      }
      return;
    }
    if (needsBold(cell.foreground)) {
      attributes = A_BOLD;
    }
    short& known =
        pairs_[static_cast<std::size_t>(cell.foreground * ConsoleColours + cell.background)];
    if (known == 0 && nextPair_ < COLOR_PAIRS &&
        init_pair(nextPair_, number(cell.foreground), number(cell.background)) == OK) {
      known = nextPair_++;
    }
    pair = known;
  }

 private:
  // Red and blue swap places between the console's numbering and the terminal's.
  static short ansiOf(int colour) {
    constexpr int Blue = 1;
    constexpr int Red = 4;
    const int others = colour & ~(Blue | Red);
    return static_cast<short>(others | ((colour & Blue) != 0 ? Red : 0) |
                              ((colour & Red) != 0 ? Blue : 0));
  }

  // The nearest of the 256-colour terminal's fixed colours; its first sixteen follow the
  // terminal's own theme and are left out.
  static short nearestFixed(const Rgb& wanted) {
    const auto distanceTo = [&](int red, int green, int blue) {
      return (red - wanted.red) * (red - wanted.red) +
             (green - wanted.green) * (green - wanted.green) +
             (blue - wanted.blue) * (blue - wanted.blue);
    };
    int best = FirstCubeColour;
    int bestDistance = INT_MAX;
    for (int index = FirstCubeColour; index < ColourCube; ++index) {
      int red = 0;
      int green = 0;
      int blue = 0;
      if (index < FirstGreyColour) {
        const int cube = index - FirstCubeColour;
        red = CubeLevels[static_cast<std::size_t>(cube / (CubeSide * CubeSide))];
        green = CubeLevels[static_cast<std::size_t>(cube / CubeSide % CubeSide)];
        blue = CubeLevels[static_cast<std::size_t>(cube % CubeSide)];
      } else {
        red = green = blue = GreyBase + GreyStep * (index - FirstGreyColour);
      }
      const int found = distanceTo(red, green, blue);
      if (found < bestDistance) {
        best = index;
        bestDistance = found;
      }
    }
    return static_cast<short>(best);
  }

  short numberOf(int colour) const {
    switch (range_) {
      case ColourRange::Cube:
        return nearestFixed(TextRgb[static_cast<std::size_t>(colour)]);
      case ColourRange::Sixteen:
        return ansiOf(colour);
      default:
        return static_cast<short>(ansiOf(colour) % BrightColours);
    }
  }

  ColourRange range_ = ColourRange::None;
  std::array<short, ConsoleColours> numbers_{};
  std::array<short, ConsoleColours * ConsoleColours> pairs_{};
  short nextPair_ = 1;
};

// ---- The front end

class TerminalFrontEnd final : public FrontEnd {
 public:
  TerminalFrontEnd(bool unicode, Colours& colours) : unicode_(unicode), colours_(colours) {}

  int readKey() override {
    throwIfEnding();
    present();
    while (keys_.empty()) {
      fetch(WaitForever);
    }
    const int key = keys_.front();
    keys_.pop_front();
    escJustRead_ = key == KeyEsc;
    return key;
  }

  bool keyWaiting() override {
    throwIfEnding();
    if (!keys_.empty() || fetch(0)) {
      return true;
    }
    // Right after an Esc, a second one may still be on its way.
    const bool afterEsc = escJustRead_;
    escJustRead_ = false;
    return afterEsc && fetch(EscPairMilliseconds);
  }

  TimeOfDay timeOfDay() override { return systemTimeOfDay(); }

 private:
  void present() {
    const TerminalPicture picture =
        graphicsOpen()
            ? drawGraphicsScreen(COLS, LINES, unicode_ ? CellDetail::Braille : CellDetail::Blocks)
            : drawTextScreen(COLS, LINES, unicode_);
    for (int row = 0; row < picture.rows; ++row) {
      for (int column = 0; column < picture.columns; ++column) {
        const TerminalCell& cell = picture.at(column, row);
        attr_t attributes = A_NORMAL;
        short pair = 0;
        colours_.style(cell, attributes, pair);
        const std::array<wchar_t, 2> text{static_cast<wchar_t>(cell.character), L'\0'};
        cchar_t shown{};
        setcchar(&shown, text.data(), attributes, pair, nullptr);
        mvwadd_wch(stdscr, row, column, &shown);
      }
    }
    if (picture.cursorRow >= 0) {
      curs_set(1);
      wmove(stdscr, picture.cursorRow, picture.cursorColumn);
    } else {
      curs_set(0);
    }
    wrefresh(stdscr);
  }

  void resize() {
    resizePending = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    // The terminal may have rearranged what it showed; draw every cell afresh.
    clearok(curscr, TRUE);
    present();
  }

  // Queues the key codes of one key; false for a key the program has no code for.
  bool queue(int status, wint_t key) {
    if (status == KEY_CODE_YES) {
      const int code = static_cast<int>(key);
      if (code == KEY_RESIZE) {
        // resizeterm queues this after each change of size, which resize() has shown already.
        return false;
      }
      if (code == KEY_ENTER) {
        keys_.push_back(KeyEnter);
        return true;
      }
      if (code == KEY_BACKSPACE) {
        keys_.push_back(KeyBackspace);
        return true;
      }
      if (code >= KEY_F(1) && code < KEY_F(1) + FunctionKeys) {
        keys_.insert(keys_.end(), {KeyExtended, ScanF1 + code - KEY_F(1)});
        return true;
      }
      const auto* found =
          std::find_if(ExtendedKeys.begin(), ExtendedKeys.end(),
                       [&](const ExtendedKey& entry) { return entry.curses == code; });
      if (found == ExtendedKeys.end()) {
        return false;
      }
      keys_.insert(keys_.end(), {KeyExtended, found->scanCode});
      return true;
    }
    if (key == L'\r' || key == L'\n') {
      keys_.push_back(KeyEnter);
      return true;
    }
    if (key == Delete) {
      keys_.push_back(KeyBackspace);
      return true;
    }
    if (key >= Delete) {
      return false;
    }
    keys_.push_back(static_cast<int>(key));
    return true;
  }

  // Waits up to `timeoutMs` (WaitForever: without limit) for a key and queues its codes;
  // false when none came in time.
  bool fetch(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (true) {
      throwIfEnding();
      if (resizePending != 0) {
        resize();
      }
      wint_t key = 0;
      const int status = wget_wch(stdscr, &key);
      if (status != ERR) {
        if (queue(status, key)) {
          return true;
        }
        continue;
      }
      int wait = WaitForever;
      if (timeoutMs != WaitForever) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
          return false;
        }
        wait = static_cast<int>(left.count());
      }
      std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {wakeReader, POLLIN, 0}}};
      if (poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) {
        throw EndedBySignal{SIGHUP};
      }
      if ((watched[1].revents & POLLIN) != 0) {
        drainWakes();
      }
      if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        // The terminal has gone away.
        throw EndedBySignal{SIGHUP};
      }
    }
  }

  bool unicode_;
  Colours& colours_;
  // Codes read but not yet taken: the scan code behind an extended key's 0, or a key that
  // keyWaiting found.
  std::deque<int> keys_;
  bool escJustRead_ = false;
};

// ---- Leaving the last text screen behind

// A character in the locale's encoding.
void appendCharacter(std::string& out, char32_t character) {
  std::array<char, MB_LEN_MAX> bytes{};
  std::mbstate_t state{};
  const std::size_t length = std::wcrtomb(bytes.data(), static_cast<wchar_t>(character), &state);
  if (length == static_cast<std::size_t>(-1)) {
    out += static_cast<char>(Unshowable);
    return;
  }
  out.append(bytes.data(), length);
}

// A terminal capability, or nullptr when the terminal has none.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Writes the text screen's lines, with their colours, to the terminal's ordinary screen,
// where they stay after the program has ended.
void printTextScreen(const TerminalPicture& picture, const Colours& colours) {
  const char* setForeground = colours.range() == ColourRange::None ? nullptr : capability("setaf");
  const char* bold = capability("bold");
  const char* plain = capability("sgr0");
  const auto blank = [](const TerminalCell& cell) {
    return cell.character == U' ' && cell.background == ConsoleBlack;
  };
  int lastRow = picture.rows - 1;
  while (lastRow >= 0 &&
         std::all_of(&picture.at(0, lastRow), &picture.at(0, lastRow) + picture.columns, blank)) {
    --lastRow;
  }
  std::string out;
  for (int row = 0; row <= lastRow; ++row) {
    int end = picture.columns;
    while (end > 0 && blank(picture.at(end - 1, row))) {
      --end;
    }
    int shownColour = -1;
    for (int column = 0; column < end; ++column) {
      const TerminalCell& cell = picture.at(column, row);
      if (setForeground != nullptr && cell.foreground != shownColour) {
        if (plain != nullptr) {
          out += plain;
        }
        if (bold != nullptr && colours.needsBold(cell.foreground)) {
          out += bold;
        }
        out += tiparm(setForeground, colours.number(cell.foreground));
        shownColour = cell.foreground;
      }
      appendCharacter(out, cell.character);
    }
    if (shownColour >= 0 && plain != nullptr) {
      out += plain;
    }
    out += '\n';
  }
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

// The terminal in the program's modes for as long as it lives.
class CursesSession {
 public:
  explicit CursesSession(SCREEN* screen) : screen_(screen) {
    set_term(screen_);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeSequenceMs);
  }

  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;

  ~CursesSession() { end(nullptr); }

  // Gives the terminal back; `lastText`, when given, is left on its ordinary screen.
  void end(const std::function<void()>& lastText) {
    if (screen_ == nullptr) {
      return;
    }
    endwin();
    if (lastText) {
      lastText();
    }
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  SCREEN* screen_;
};

}  // namespace

int runInTerminal(const std::function<void()>& program) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs(
        "mill: standard input and output must be a terminal; start mill from a terminal "
        "window, without redirecting them\n",
        stderr);
    return NotATerminal;
  }
  std::setlocale(LC_ALL, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  int endedBy = 0;
  {
    const SignalCatcher catcher;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    std::optional<CursesSession> session;
    if (screen != nullptr) {
      session.emplace(screen);
    }
    // The board needs a terminal that can put the cursor anywhere.
    if (!session || capability("cup") == nullptr) {
      session.reset();
      const char* type = std::getenv("TERM");
      std::fprintf(stderr,
                   "mill: cannot drive a terminal of type '%s'; set TERM to this terminal's "
                   "type (for example xterm-256color)\n",
                   type != nullptr ? type : "");
      return NotATerminal;
    }
    Colours colours;
    TerminalFrontEnd terminal(unicode, colours);
    installFrontEnd(&terminal);
    try {
      program();
    } catch (const EndedBySignal& ended) {
      endedBy = ended.signal;
    } catch (...) {
      installFrontEnd(nullptr);
      throw;
    }
    installFrontEnd(nullptr);
    if (endedBy == 0) {
      endedBy = endingSignal;
    }
    const bool textShown = !graphicsOpen();
    session->end([&] {
      if (textShown) {
        printTextScreen(drawTextScreen(TextColumns, TextRows, unicode), colours);
      }
    });
  }
  if (endedBy != 0) {
    // End the way the signal would have ended the program, now that the terminal is back.
    std::signal(endedBy, SIG_DFL);
    std::raise(endedBy);
    return ShellSignalStatus + endedBy;
  }
  return 0;
}

}  // namespace mill
