/*
 * Holds the grid of cells a terminal is to show and fills it from the PC's text screen.
 * drawTextScreen picks the window of rows that contains the cursor, passes each character through
 * shownCharacter and splits each attribute into two colours. The result is only a picture in
 * memory, returned by value. A compile-time check keeps the graphics palette and the console
 * colours in step.
 */
#include "frontends/terminal_picture.h"

#include <algorithm>

#include "frontends/palette.h"

namespace mill {

// Negative sizes become 0. The cell count reads the members through this->, since the bare names
// are the unclamped parameters.
TerminalPicture::TerminalPicture(int columns, int rows)
    : columns(std::max(columns, 0)),
      rows(std::max(rows, 0)),
      cells(static_cast<std::size_t>(this->columns) * static_cast<std::size_t>(this->rows)) {}

// Only the combined index is checked: in a picture 80 wide with several rows, column 80 of row 0
// is column 0 of row 1, so callers bound the column themselves.
const TerminalCell& TerminalPicture::at(int column, int row) const {
  return cells.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column));
}

TerminalCell& TerminalPicture::at(int column, int row) {
  return cells.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column));
}

namespace {

// The palette's colours are the console's colours that stand for them.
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
}  // namespace

char32_t shownCharacter(char character, bool unicode) {
  const auto code = static_cast<unsigned char>(character);
  if (code >= FirstPrintable && code < Delete) {
    return code;
  }
  // Bytes above 0x7F leave here even with Unicode, so only 0..31 and 0x7F go on and the table
  // index stays in range.
  if (!unicode || code > Delete) {
    return Unshowable;
  }
  return code == Delete ? DeleteGlyph : ControlGlyphs[code];
}

TerminalPicture drawTextScreen(int columns, int rows, bool unicode) {
  TerminalPicture picture(columns, rows);
  const TextScreen& screen = textScreen();
  // With the cursor on row 24 and 10 rows to show, 15 rows scroll off and rows 15 to 24 remain.
  const int scrolled = std::max(0, screen.cursorRow + 1 - picture.rows);
  const int shownRows = std::min(picture.rows, TextRows - scrolled);
  const int shownColumns = std::min(picture.columns, TextColumns);
  for (int row = 0; row < shownRows; ++row) {
    for (int column = 0; column < shownColumns; ++column) {
      const TextCell& cell =
          screen.cells[static_cast<std::size_t>(row + scrolled)][static_cast<std::size_t>(column)];
      picture.at(column, row) = {
          shownCharacter(cell.character, unicode),
          static_cast<std::uint8_t>(cell.attribute & TextForegroundBits),
          static_cast<std::uint8_t>((cell.attribute >> TextBackgroundShift) & TextBackgroundBits)};
    }
  }
  // A cursor beyond a narrow terminal's last column stays at -1, hidden.
  if (screen.cursorColumn < picture.columns && screen.cursorRow - scrolled < picture.rows) {
    picture.cursorColumn = screen.cursorColumn;
    picture.cursorRow = screen.cursorRow - scrolled;
  }
  return picture;
}

}  // namespace mill
