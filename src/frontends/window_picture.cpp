#include "frontends/window_picture.h"

#include <cstddef>
#include <cstdint>

#include "frontends/palette.h"
#include "platform/console.h"
#include "platform/font.h"
#include "platform/graphics.h"

namespace mill {

namespace {

// The text screen as the graphics adapter drew it: 80 x 25 cells of 8 x 8 pixels.
constexpr int TextWidth = TextColumns * GlyphSize;
constexpr int TextHeight = TextRows * GlyphSize;
// The text cursor is the bottom two pixel rows of its cell, as on that adapter.
constexpr int CursorTop = GlyphSize - 2;

}  // namespace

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

}  // namespace mill
