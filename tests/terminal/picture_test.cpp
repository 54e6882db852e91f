// What the terminal front end shows of the screens: the whole picture at 160 x 50 and more,
// points, stones and the cursor still apart at 80 x 25, texts as real characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "frontends/scripted.h"
#include "frontends/terminal_picture.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "players/keyboard_player.h"
#include "rules/board.h"
#include "rules/board_display.h"

namespace mill {
namespace {

// The 256 Braille patterns are consecutive, so a character's distance from the blank one is the
// bit set of its raised dots.
constexpr char32_t BrailleBlank = U'\u2800';
constexpr char32_t BrailleLast = U'\u28FF';
// Pixels to each side of a point's centre within which the tests look for its circle.
constexpr int CircleReachX = 5;
constexpr int CircleReachY = 4;
constexpr std::string_view StatusText = "Stlac lubovolny klaves na zacatie hry !";

// The reverse of the palette table: from the console colour in a cell back to the index the
// framebuffer holds. A colour that is not in the table fails the test but does not stop it; the
// result is then one past the last index.
int paletteIndex(std::uint8_t consoleColour) {
  const auto* found =
      std::find(PaletteConsoleColour.begin(), PaletteConsoleColour.end(), consoleColour);
  EXPECT_NE(found, PaletteConsoleColour.end()) << "not a palette colour: " << int{consoleColour};
  return static_cast<int>(found - PaletteConsoleColour.begin());
}

// The colour a Braille cell shows at one of its dots (column 0..1, row 0..3).
int dotShown(const TerminalCell& cell, int column, int row) {
  // Indexed by row, then column. The fourth row breaks the sequence of the first three, so the bit
  // cannot be computed as a plain shift. U+2809, for example, has bits 0x01 and 0x08, the two dots
  // of the top row.
  constexpr int Bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  const bool braille = cell.character >= BrailleBlank && cell.character <= BrailleLast;
  // Any character outside the Braille range counts as having no dots, so a space shows its
  // background at all eight positions.
  const bool lit = braille && ((cell.character - BrailleBlank) & Bits[row][column]) != 0;
  return paletteIndex(lit ? cell.foreground : cell.background);
}

// Each cell becomes exactly one byte, with '#' for anything beyond ASCII. A position found in the
// string is therefore a column of the picture, which the tests below rely on.
std::string rowText(const TerminalPicture& picture, int row) {
  std::string text;
  for (int column = 0; column < picture.columns; ++column) {
    const char32_t character = picture.at(column, row).character;
    text += character < 0x80 ? static_cast<char>(character) : '#';
  }
  return text;
}

class TerminalPictureTest : public testing::Test {
 protected:
  void SetUp() override {
    installFrontEnd(&frontEnd_);
    openGraphics();
    resetBoard(board_);
  }
  // The fixture owns the front end, so it is taken out before the member is destroyed; otherwise
  // the installed pointer would outlive its object.
  void TearDown() override { installFrontEnd(nullptr); }

  ScriptedFrontEnd frontEnd_;
  Board board_;
};

TEST_F(TerminalPictureTest, NothingOfThePictureIsLostAtFullSize) {
  paintPoint(1, LightGreen);
  paintPoint(9, LightRed);
  paintPoint(17, LightGreen);
  // One cursor lies over a stone and the other over a point not painted here, so both kinds of
  // overlap are compared.
  toggleKeyboardCursor(17);
  toggleKeyboardCursor(12);
  showStatus(StatusText);
  // The picture without the glyphs: the status text is shown as characters instead.
  Framebuffer expected = framebuffer();
  for (std::size_t index = 0; index < expected.size(); ++index) {
    const int x = static_cast<int>(index) % ScreenWidth;
    const int y = static_cast<int>(index) / ScreenWidth;
    // Black pixels inside the status bar's text area are the strokes of the glyphs. Turning them
    // yellow leaves the plain bar, which is what the backgrounds of the text cells are compared
    // with.
    if (y >= 192 && x >= 8 && x < 8 + 8 * static_cast<int>(StatusText.size()) &&
        expected[index] == Black) {
      expected[index] = Yellow;
    }
  }
  struct Size {
    int columns;
    int rows;
  };
  for (const Size size : {Size{160, 50}, Size{200, 60}, Size{163, 51}}) {
    SCOPED_TRACE(testing::Message() << size.columns << " x " << size.rows);
    const TerminalPicture picture =
        drawGraphicsScreen(size.columns, size.rows, CellDetail::Braille);
    // Spare columns and rows are halved to centre the picture: 200 x 60 gives 20 and 5, while 163
    // x 51 gives 1 and 0 because the division rounds down.
    const int left = (size.columns - ScreenWidth / 2) / 2;
    const int top = (size.rows - ScreenHeight / 4) / 2;
    int mixedCells = 0;
    for (int cellRow = 0; cellRow < ScreenHeight / 4; ++cellRow) {
      for (int cellColumn = 0; cellColumn < ScreenWidth / 2; ++cellColumn) {
        const TerminalCell& cell = picture.at(left + cellColumn, top + cellRow);
        // A cell covers 2 x 4 pixels but has just a foreground and a background, so a third colour
        // among its pixels cannot be shown exactly.
        std::set<int> colours;
        for (int row = 0; row < 4; ++row) {
          for (int column = 0; column < 2; ++column) {
            colours.insert(expected[static_cast<std::size_t>((cellRow * 4 + row) * ScreenWidth +
                                                             cellColumn * 2 + column)]);
          }
        }
        mixedCells += colours.size() > 2 ? 1 : 0;
        // Text cells are judged by their background alone, since the letter in them replaces the
        // dots.
        const bool isText = cell.character < BrailleBlank && cell.character != U' ';
        for (int row = 0; row < 4; ++row) {
          for (int column = 0; column < 2; ++column) {
            const int x = cellColumn * 2 + column;
            const int y = cellRow * 4 + row;
            const int wanted = expected[static_cast<std::size_t>(y * ScreenWidth + x)];
            const int shown = isText ? paletteIndex(cell.background) : dotShown(cell, column, row);
            // With one or two colours every dot must match its pixel. With more, it is enough that
            // the shown colour occurs somewhere in the same cell.
            if (colours.size() <= 2) {
              ASSERT_EQ(shown, wanted) << "pixel " << x << ", " << y;
            } else {
              ASSERT_TRUE(colours.contains(shown)) << "pixel " << x << ", " << y;
            }
          }
        }
      }
    }
    // Only where a stone's fill meets its outline and the background are three colours in
    // one cell.
    EXPECT_LT(mixedCells, 3 * 12);
    // The bar starts at pixel row 192, which is cell row 192 / 4 = 48, and its text at pixel 8,
    // which is cell 8 / 2 = 4. Characters take one cell each here, although their glyphs are 8
    // pixels, or four cells, wide.
    const std::string statusRow = rowText(picture, top + 48);
    EXPECT_EQ(statusRow.substr(static_cast<std::size_t>(left + 4), StatusText.size()), StatusText);
    const TerminalCell& letter = picture.at(left + 4, top + 48);
    EXPECT_EQ(paletteIndex(letter.foreground), Black);
    EXPECT_EQ(paletteIndex(letter.background), Yellow);
  }
}

// The cells that show one point's circle on a terminal of 80 x 25.
std::vector<TerminalCell> cellsOfPoint(const TerminalPicture& picture, int point) {
  std::vector<TerminalCell> cells;
  // This fits pictures that fill the terminal without margins. At 80 x 25 a cell is 4 x 8 pixels;
  // a centre at x = 100 would give columns 95 / 4 = 23 to 105 / 4 = 26.
  const int cellWidth = ScreenWidth / picture.columns;
  const int cellHeight = ScreenHeight / picture.rows;
  for (int row = (pointY(point) - CircleReachY) / cellHeight;
       row <= (pointY(point) + CircleReachY) / cellHeight; ++row) {
    for (int column = (pointX(point) - CircleReachX) / cellWidth;
         column <= (pointX(point) + CircleReachX) / cellWidth; ++column) {
      cells.push_back(picture.at(column, row));
    }
  }
  return cells;
}

bool shows(const std::vector<TerminalCell>& cells, int colour) {
  // The blank Braille character is left out of the dots: it raises none, so its foreground colour
  // is not visible.
  return std::any_of(cells.begin(), cells.end(), [&](const TerminalCell& cell) {
    const bool dots = cell.character > BrailleBlank && cell.character <= BrailleLast;
    return paletteIndex(cell.background) == colour ||
           (dots && paletteIndex(cell.foreground) == colour);
  });
}

// Only backgrounds count, as a measure of the area a colour fills. Colour -1, used for "no
// cursor", matches no cell and gives 0.
int filled(const std::vector<TerminalCell>& cells, int colour) {
  return static_cast<int>(std::count_if(cells.begin(), cells.end(), [&](const TerminalCell& cell) {
    return paletteIndex(cell.background) == colour;
  }));
}

TEST_F(TerminalPictureTest, PointsStonesAndCursorStayApartAt80x25) {
  struct State {
    const char* name;
    int stone;
    bool cursor;
  };
  const State states[] = {
      {"empty", Black, false},
      {"green", LightGreen, false},
      {"red", LightRed, false},
      {"empty, cursor", Black, true},
      {"green, cursor", LightGreen, true},
      {"red, cursor", LightRed, true},
  };
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    std::vector<std::vector<TerminalCell>> seen;
    for (const State& state : states) {
      SCOPED_TRACE(testing::Message() << "point " << point << ", " << state.name);
      // Each state starts from a fresh board, so the cells compared below differ only through this
      // point's stone and cursor.
      resetBoard(board_);
      paintPoint(point, state.stone);
      if (state.cursor) {
        toggleKeyboardCursor(point);
      }
      const std::vector<TerminalCell> cells =
          cellsOfPoint(drawGraphicsScreen(80, 25, CellDetail::Braille), point);
      // The colour of the cursor's strokes under XOR: yellow on black, green on red, red on
      // green.
      const int strokes = !state.cursor          ? -1
                          : state.stone == Black ? int{Yellow}
                                                 : LightGreen + LightRed - state.stone;
      // For a stone under the cursor, the sum of the two stone colours less the stone's own leaves
      // the other one, which is the colour of the strokes. On an empty point yellow must show with
      // or without the cursor.
      if (state.stone == Black) {
        EXPECT_TRUE(shows(cells, Yellow));
      } else {
        // The stone fills more of the point than the cursor's strokes do.
        EXPECT_GT(filled(cells, state.stone), filled(cells, strokes));
      }
      // A stone's colour may appear only as the stone itself or as strokes. A green stone with the
      // cursor shows both green and red; without the cursor, red must be absent.
      EXPECT_EQ(shows(cells, LightGreen), state.stone == LightGreen || strokes == LightGreen);
      EXPECT_EQ(shows(cells, LightRed), state.stone == LightRed || strokes == LightRed);
      // Each state is compared with all earlier ones of the same point, 15 pairs for six states.
      // Cells are stored in the order of the states, so the index also finds the name.
      for (std::size_t other = 0; other < seen.size(); ++other) {
        EXPECT_NE(cells, seen[other]) << "looks like " << states[other].name;
      }
      seen.push_back(cells);
    }
  }
}

TEST_F(TerminalPictureTest, ThePointsOccupyCellsOfTheirOwnAt80x25) {
  const TerminalPicture picture = drawGraphicsScreen(80, 25, CellDetail::Braille);
  std::set<std::pair<int, int>> taken;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    // The cell that holds the point's centre, at 4 x 8 pixels a cell. A failed insert means that
    // two centres fall into the same cell.
    const int column = pointX(point) / 4;
    const int row = pointY(point) / 8;
    EXPECT_TRUE(taken.insert({column, row}).second) << "point " << point;
    EXPECT_NE(picture.at(column, row).character, U' ') << "point " << point;
  }
}

TEST_F(TerminalPictureTest, StatusTextIsShownAsCharactersAtEverySize) {
  showStatus("Hram . . .");
  showStatus(StatusText);
  ASSERT_EQ(graphicsTexts().size(), 1U) << "the bar retires the text it covers";
  struct Case {
    int columns;
    int rows;
    CellDetail detail;
    int row;
    int column;
  };
  // The last two numbers are the row and column where the text begins. At 80 x 25 they are 192 / 8
  // = 24 and 8 / 4 = 2; at 200 x 60 the margins add to the full-size position, 5 + 48 = 53 and 20
  // + 4 = 24.
  const Case cases[] = {
      {80, 25, CellDetail::Braille, 24, 2},   {100, 30, CellDetail::Braille, 29, 4},
      {200, 60, CellDetail::Braille, 53, 24}, {80, 25, CellDetail::Blocks, 24, 2},
      {60, 20, CellDetail::Braille, 18, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.columns << " x " << test.rows);
    const TerminalPicture picture = drawGraphicsScreen(test.columns, test.rows, test.detail);
    const std::string row = rowText(picture, test.row);
    EXPECT_EQ(row.find(StatusText.substr(0, 20)), static_cast<std::size_t>(test.column)) << row;
    const TerminalCell& letter = picture.at(test.column, test.row);
    EXPECT_EQ(paletteIndex(letter.foreground), Black);
    EXPECT_EQ(paletteIndex(letter.background), Yellow);
  }
  // Texts are kept beside the pixels, so clearing the picture has to drop them too.
  clearGraphics();
  EXPECT_TRUE(graphicsTexts().empty());
}

TEST_F(TerminalPictureTest, ThePanelTakesAColumnWhereThePictureKeepsItsSizeElseACaptionRow) {
  showStatus("Hram . . .");
  SidePanel panel;
  panel.caption = "Move 1   team1 - team2   b4";
  panel.head = {{"1  team1  (first)", 10}};
  panel.list = {{"   1. b4", 15}};
  panel.foot = {{"Esc          leave", 7}};
  struct Case {
    int columns;
    int rows;
    CellDetail detail;
    bool column;
  };
  // 95 x 24: the picture beside the column has seven eighths of its width alone, 94 x 24
  // less. 120 x 40: less, but as wide as 80 x 24 gives it.
  const Case cases[] = {
      {95, 24, CellDetail::Braille, true},  {94, 24, CellDetail::Braille, false},
      {80, 25, CellDetail::Braille, false}, {200, 60, CellDetail::Braille, true},
      {120, 40, CellDetail::Braille, true}, {120, 40, CellDetail::Blocks, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.columns << " x " << test.rows);
    const TerminalPicture picture = drawWatchedScreen(test.columns, test.rows, test.detail, panel);
    // The panel takes the last PanelColumns columns, and its text begins one column inside them.
    const int left = test.columns - PanelColumns + 1;
    const std::string top = rowText(picture, 0);
    const std::string bottom = rowText(picture, test.rows - 1);
    if (test.column) {
      EXPECT_EQ(top.find("1  team1  (first)"), static_cast<std::size_t>(left)) << top;
      EXPECT_EQ(bottom.find("Esc          leave"), static_cast<std::size_t>(left)) << bottom;
      // The picture keeps to the columns left of the panel.
      const TerminalPicture alone =
          drawGraphicsScreen(test.columns - PanelColumns, test.rows, test.detail);
      // The part left of the panel must equal, cell for cell, a picture drawn for a terminal
      // narrower by the panel's width.
      for (int row = 0; row < test.rows; ++row) {
        for (int column = 0; column < alone.columns; ++column) {
          ASSERT_EQ(picture.at(column, row), alone.at(column, row)) << column << ", " << row;
        }
      }
    } else {
      EXPECT_NE(bottom.find(panel.caption), std::string::npos) << bottom;
      // Both the panel's head and the caption contain this name, so neither may turn up in the top
      // row.
      EXPECT_EQ(top.find("team1"), std::string::npos) << top;
    }
  }
  // At 200 x 60 an open panel gets its column, as the cases above show, so here it is the closed
  // state alone that brings the caption to row 59, the last one.
  panel.open = false;
  const std::string bottom = rowText(drawWatchedScreen(200, 60, CellDetail::Braille, panel), 59);
  EXPECT_NE(bottom.find(panel.caption), std::string::npos) << "a closed panel keeps its caption";
}

TEST_F(TerminalPictureTest, AMarkTurnsThePointsOutlineIntoItsColour) {
  paintPoint(10, 1);
  for (const int columns : {80, 160}) {
    SCOPED_TRACE(columns);
    // Keeps the proportions of the full picture: 80 columns give 25 rows and 160 give 50.
    const int rows = columns * 5 / 16;
    const PointMark mark{pointX(10), pointY(10), 15};
    const TerminalPicture plain = drawGraphicsScreen(columns, rows, CellDetail::Braille);
    const TerminalPicture marked = drawGraphicsScreen(columns, rows, CellDetail::Braille, {mark});
    int changed = 0;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const TerminalCell& before = plain.at(column, row);
        const TerminalCell& after = marked.at(column, row);
        if (before == after) {
          continue;
        }
        ++changed;
        // Only the yellow of cells over the point's circle, and nothing else of them.
        EXPECT_EQ(after.character, before.character);
        EXPECT_EQ(after.foreground, before.foreground == YellowText ? 15 : before.foreground);
        EXPECT_EQ(after.background, before.background == YellowText ? 15 : before.background);
        // The pixel at the cell's left edge. The circle may begin anywhere inside a cell, hence
        // the allowance of one cell below: 5 + 4 = 9 pixels across at 80 columns, 5 + 2 = 7 at
        // 160.
        const int x = column * ScreenWidth / columns;
        const int y = row * ScreenHeight / rows;
        EXPECT_LE(std::abs(x - pointX(10)), CircleReachX + ScreenWidth / columns) << column;
        EXPECT_LE(std::abs(y - pointY(10)), CircleReachY + ScreenHeight / rows) << row;
      }
    }
    // Without this, a mark that changed nothing would pass, since the checks above run only for
    // cells that differ.
    EXPECT_GT(changed, 0);
  }
}

TEST_F(TerminalPictureTest, TextScreenKeepsColoursAndTheCursorInView) {
  setTextAttribute(LightGrey);
  clearScreen();
  setTextAttribute(YellowText);
  writeLine("Banner");
  setTextAttribute(LightCyan);
  writeString("Prvy hrac:");
  writeCharLine('\x1b');
  // "Banner" is on row 0 and the ten characters of "Prvy hrac:" fill columns 0 to 9 of row 1, with
  // character 27 at column 10. That line's end leads to row 2, ten empty lines lead to row 12, and
  // "Este" leaves the cursor at column 4.
  for (int line = 0; line < 10; ++line) {
    writeLine();
  }
  writeString("Este");

  const TerminalPicture full = drawTextScreen(100, 30, true);
  EXPECT_EQ(rowText(full, 0).substr(0, 6), "Banner");
  EXPECT_EQ(full.at(0, 0).foreground, YellowText);
  EXPECT_EQ(full.at(0, 1).foreground, LightCyan);
  EXPECT_EQ(full.at(10, 1).character, U'\u2190') << "Esc as the PC shows character 27";
  EXPECT_EQ(full.at(0, 1).background, 0);
  EXPECT_EQ(full.cursorRow, 12);
  EXPECT_EQ(full.cursorColumn, 4);

  // With the last argument false the arrow is not available, and a question mark takes its place.
  const TerminalPicture ascii = drawTextScreen(80, 25, false);
  EXPECT_EQ(ascii.at(10, 1).character, U'?');

  // Eight rows cannot hold the cursor's row 12, so the view moves down until that row is the last:
  // rows 5 to 12 are shown. The top row is then one of the empty lines, and the banner is out of
  // view.
  const TerminalPicture low = drawTextScreen(40, 8, true);
  EXPECT_EQ(low.cursorRow, 7);
  EXPECT_EQ(rowText(low, 7).substr(0, 4), "Este");
  EXPECT_EQ(rowText(low, 0).find_first_not_of(' '), std::string::npos);
}

}  // namespace
}  // namespace mill
