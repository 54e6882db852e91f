// What the terminal shows, cell by cell. It is worked out apart from the terminal itself,
// so that what each terminal size keeps of the screens can be checked.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/viewing.h"
#include "platform/console.h"

namespace mill {

// The console's sixteen colour numbers stand for every colour shown; the graphics
// palette's four colours are the console's black, light green, light red and yellow.
// Index = palette index 0..3.
constexpr std::array<std::uint8_t, 4> PaletteConsoleColour{ConsoleBlack, ConsoleLightGreen,
                                                           ConsoleLightRed, YellowText};

struct TerminalCell {
  char32_t character = U' ';
  std::uint8_t foreground = LightGrey;
  std::uint8_t background = ConsoleBlack;

  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

struct TerminalPicture {
  TerminalPicture(int columns, int rows);

  const TerminalCell& at(int column, int row) const;
  TerminalCell& at(int column, int row);

  int columns;
  int rows;
  // Row by row, top first.
  std::vector<TerminalCell> cells;
  // Where the cursor is shown; -1 when it is hidden.
  int cursorColumn = -1;
  int cursorRow = -1;
};

// How finely one cell divides the picture: Braille's 2 x 4 dots in two colours where the
// terminal shows Unicode, otherwise one colour per cell.
enum class CellDetail : std::uint8_t { Braille, Blocks };

// The graphics screen (the framebuffer, and the texts on it as characters) for a terminal of
// the given size, at the finest scale that fits, centred; with the marks, where given, as
// the points' outlines in the marks' colours.
TerminalPicture drawGraphicsScreen(int columns, int rows, CellDetail detail,
                                   const std::vector<PointMark>& marks = {});

// How many columns and rows of such a terminal the graphics screen takes.
struct CellSize {
  int columns;
  int rows;
  friend bool operator==(const CellSize&, const CellSize&) = default;
};
CellSize graphicsScreenSize(int columns, int rows, CellDetail detail);

// The graphics screen with the panel: its column at the right where the terminal has room
// for it, else its caption on the row under the picture.
TerminalPicture drawWatchedScreen(int columns, int rows, CellDetail detail, const SidePanel& panel);

// The text screen from the top-left corner, scrolled up as far as needed to keep the cursor
// in view on a terminal of fewer than 25 rows. Control characters show as the PC's text
// screen shows them where the terminal has Unicode.
TerminalPicture drawTextScreen(int columns, int rows, bool unicode);

// One character of the PC's text screen as the terminal shows it.
char32_t shownCharacter(char character, bool unicode);

// What stands for a character the terminal cannot show.
constexpr char32_t Unshowable = U'?';

}  // namespace mill
