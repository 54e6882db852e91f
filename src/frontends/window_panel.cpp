#include "frontends/window_panel.h"

#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/palette.h"
#include "frontends/viewing.h"
#include "frontends/window_layout.h"
#include "frontends/window_picture.h"
#include "platform/console.h"
#include "platform/font.h"
#include "platform/graphics.h"

namespace mill {

namespace {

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

}  // namespace

void drawPanel(std::vector<std::uint32_t>& pixels, const SidePanel& panel,
               const WindowLayout& layout, int width, int height) {
  Canvas canvas{pixels, width, height};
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

}  // namespace mill
