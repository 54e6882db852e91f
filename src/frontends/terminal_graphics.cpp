// The graphics screen as terminal cells: the framebuffer reduced or enlarged to the cells'
// dots, and the texts drawn on it as characters.
#include <algorithm>
#include <numeric>

#include "frontends/palette.h"
#include "frontends/terminal_picture.h"
#include "platform/font.h"
#include "platform/graphics.h"

namespace mill {

namespace {

constexpr int PaletteSize = 4;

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

// The half-width and half-height of a point's circle: the marks recolour its outline there.
constexpr int MarkReachX = 5;
constexpr int MarkReachY = 4;

// A mark shows as the yellow of the point's outline turned into the mark's colour, in the
// cells that the circle covers: the stone or the empty point stays as it is inside.
void drawMarks(TerminalPicture& picture, const Layout& layout,
               const std::vector<PointMark>& marks) {
  const auto cellColumn = [&](int x) {
    return layout.left + std::clamp(x, 0, ScreenWidth - 1) * layout.cellsAcross / ScreenWidth;
  };
  const auto cellRow = [&](int y) {
    return layout.top + std::clamp(y, 0, ScreenHeight - 1) * layout.cellsDown / ScreenHeight;
  };
  for (const PointMark& mark : marks) {
    for (int row = cellRow(mark.y - MarkReachY); row <= cellRow(mark.y + MarkReachY); ++row) {
      for (int column = cellColumn(mark.x - MarkReachX); column <= cellColumn(mark.x + MarkReachX);
           ++column) {
        TerminalCell& cell = picture.at(column, row);
        if (cell.foreground == YellowText) {
          cell.foreground = mark.colour;
        }
        if (cell.background == YellowText) {
          cell.background = mark.colour;
        }
      }
    }
  }
}

}  // namespace

CellSize graphicsScreenSize(int columns, int rows, CellDetail detail) {
  const Division division = detail == CellDetail::Braille ? BrailleDivision : BlockDivision;
  const Layout layout = layoutFor(std::max(columns, 0), std::max(rows, 0), division);
  return {layout.cellsAcross, layout.cellsDown};
}

TerminalPicture drawGraphicsScreen(int columns, int rows, CellDetail detail,
                                   const std::vector<PointMark>& marks) {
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
  drawMarks(picture, layout, marks);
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

}  // namespace mill
