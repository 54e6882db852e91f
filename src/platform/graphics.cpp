#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/font.h"
#include "platform/frontend.h"

namespace mill {

namespace {

// The mode's pixels are 5 wide to 6 high on a 4 : 3 screen.
constexpr int AspectWide = 5;
constexpr int AspectHigh = 6;

struct GraphicsState {
  Framebuffer pixels{};
  bool open = false;
  std::uint8_t colour = Yellow;
  std::uint8_t fillColour = Yellow;
  WriteMode writeMode = WriteMode::Copy;
  // Flood fill marks the pixels it has reached with the number of the fill, so that a new
  // fill never has to clear a whole screen of marks.
  std::array<std::uint16_t, ScreenWidth * ScreenHeight> fillMark{};
  std::uint16_t fillNumber = 0;
  std::vector<int> fillStack;
  // Scratch for circles, kept so that drawing one allocates nothing.
  std::vector<std::pair<int, int>> circleQuadrant;
  std::vector<std::pair<int, int>> circleOutline;
  std::vector<GraphicsText> texts;
};

thread_local GraphicsState graphics;

bool onScreen(int x, int y) {
  return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

int indexOf(int x, int y) {
  return y * ScreenWidth + x;
}

// Sets one pixel known to be on the screen, honouring the write mode.
void plot(std::size_t index, std::uint8_t value) {
  std::uint8_t& pixel = graphics.pixels[index];
  pixel = graphics.writeMode == WriteMode::Xor ? static_cast<std::uint8_t>(pixel ^ value) : value;
}

}  // namespace

constinit thread_local bool graphics_switch::drawingOn = true;

void putPixel(int x, int y, int colour) {
  if (!onScreen(x, y)) {
    return;
  }
  plot(static_cast<std::size_t>(indexOf(x, y)), static_cast<std::uint8_t>(colour & 3));
}

int getPixel(int x, int y) {
  return onScreen(x, y) ? graphics.pixels[static_cast<std::size_t>(indexOf(x, y))] : int{Black};
}

void openGraphics() {
  graphics.open = true;
  graphics.colour = Yellow;
  graphics.fillColour = Yellow;
  graphics.writeMode = WriteMode::Copy;
  if (drawing()) {
    clearGraphics();
  }
  frontEnd().graphicsOpened();
}

void closeGraphics() {
  graphics.open = false;
  frontEnd().graphicsClosed();
}

bool graphicsOpen() {
  return graphics.open;
}

void setDrawing(bool on) {
  graphics_switch::drawingOn = on;
}

void clearGraphics() {
  graphics.pixels.fill(Black);
  graphics.texts.clear();
}

void setColour(int colour) {
  graphics.colour = static_cast<std::uint8_t>(colour & 3);
}

void setFillColour(int colour) {
  graphics.fillColour = static_cast<std::uint8_t>(colour & 3);
}

void setWriteMode(WriteMode mode) {
  graphics.writeMode = mode;
}

void circle(int x, int y, int radius) {
  const int rx = radius;
  const int ry = (radius * AspectWide * 2 + AspectHigh) / (AspectHigh * 2);
  // Midpoint ellipse, one quadrant, mirrored. Points on the axes appear in two quadrants;
  // each is plotted once so that the outline also comes out whole in XOR mode.
  auto& quadrant = graphics.circleQuadrant;
  quadrant.clear();
  const double rx2 = static_cast<double>(rx) * rx;
  const double ry2 = static_cast<double>(ry) * ry;
  int px = 0;
  int py = ry;
  double decision = ry2 - rx2 * ry + rx2 / 4;
  while (ry2 * px < rx2 * py) {
    quadrant.emplace_back(px, py);
    ++px;
    if (decision < 0) {
      decision += 2 * ry2 * px + ry2;
    } else {
      --py;
      decision += 2 * ry2 * px - 2 * rx2 * py + ry2;
    }
  }
  decision = ry2 * (px + 0.5) * (px + 0.5) + rx2 * (py - 1.0) * (py - 1.0) - rx2 * ry2;
  while (py >= 0) {
    quadrant.emplace_back(px, py);
    --py;
    if (decision > 0) {
      decision += rx2 - 2 * rx2 * py;
    } else {
      ++px;
      decision += 2 * ry2 * px - 2 * rx2 * py + rx2;
    }
  }
  if (graphics.writeMode == WriteMode::Copy) {
    // Plotting a point twice changes nothing in copy mode.
    for (const auto& [dx, dy] : quadrant) {
      for (const int sx : {1, -1}) {
        for (const int sy : {1, -1}) {
          putPixel(x + sx * dx, y + sy * dy, graphics.colour);
        }
      }
    }
    return;
  }
  auto& outline = graphics.circleOutline;
  outline.clear();
  for (const auto& [dx, dy] : quadrant) {
    for (const int sx : {1, -1}) {
      for (const int sy : {1, -1}) {
        outline.emplace_back(x + sx * dx, y + sy * dy);
      }
    }
  }
  std::sort(outline.begin(), outline.end());
  outline.erase(std::unique(outline.begin(), outline.end()), outline.end());
  for (const auto& [ox, oy] : outline) {
    putPixel(ox, oy, graphics.colour);
  }
}

void line(int x1, int y1, int x2, int y2) {
  if (y1 == y2 && y1 >= 0 && y1 < ScreenHeight) {
    // A row: the same pixels as the general case below, each once, without its steps.
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), ScreenWidth - 1);
    for (int x = left; x <= right; ++x) {
      plot(static_cast<std::size_t>(indexOf(x, y1)), graphics.colour);
    }
    return;
  }
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  while (true) {
    putPixel(x1, y1, graphics.colour);
    if (x1 == x2 && y1 == y2) {
      return;
    }
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x1 += stepX;
    }
    if (doubled <= dx) {
      error += dx;
      y1 += stepY;
    }
  }
}

void bar(int left, int top, int right, int bottom) {
  std::erase_if(graphics.texts, [&](const GraphicsText& text) {
    const int textRight = text.x + GlyphSize * static_cast<int>(text.text.size()) - 1;
    const int textBottom = text.y + GlyphSize - 1;
    return text.x <= std::max(left, right) && textRight >= std::min(left, right) &&
           text.y <= std::max(top, bottom) && textBottom >= std::min(top, bottom);
  });
  // Clipped to the screen once, then row by row.
  const int x1 = std::max(std::min(left, right), 0);
  const int x2 = std::min(std::max(left, right), ScreenWidth - 1);
  const int y1 = std::max(std::min(top, bottom), 0);
  const int y2 = std::min(std::max(top, bottom), ScreenHeight - 1);
  for (int y = y1; y <= y2 && x1 <= x2; ++y) {
    const auto rowStart = static_cast<std::size_t>(indexOf(x1, y));
    const auto rowEnd = static_cast<std::size_t>(indexOf(x2, y)) + 1;
    if (graphics.writeMode == WriteMode::Copy) {
      std::fill(graphics.pixels.begin() + static_cast<std::ptrdiff_t>(rowStart),
                graphics.pixels.begin() + static_cast<std::ptrdiff_t>(rowEnd), graphics.fillColour);
      continue;
    }
    for (std::size_t index = rowStart; index < rowEnd; ++index) {
      plot(index, graphics.fillColour);
    }
  }
}

void floodFill(int x, int y, int border) {
  const auto edge = static_cast<std::uint8_t>(border & 3);
  if (!onScreen(x, y) || getPixel(x, y) == edge) {
    return;
  }
  if (++graphics.fillNumber == 0) {
    graphics.fillMark.fill(0);
    graphics.fillNumber = 1;
  }
  const std::uint16_t mark = graphics.fillNumber;
  // A pixel is painted when it is marked, so an unmarked pixel still has its old colour.
  const auto open = [&](std::size_t index) {
    return graphics.fillMark[index] != mark && graphics.pixels[index] != edge;
  };
  // Scanline fill: each seed grows into the whole run of open pixels on its row; the rows
  // above and below get one seed for every run of open pixels that touches it.
  auto& stack = graphics.fillStack;
  stack.clear();
  stack.push_back(indexOf(x, y));
  while (!stack.empty()) {
    const auto seed = static_cast<std::size_t>(stack.back());
    stack.pop_back();
    if (!open(seed)) {
      continue;
    }
    const std::size_t rowStart = seed - seed % ScreenWidth;
    std::size_t left = seed;
    while (left > rowStart && open(left - 1)) {
      --left;
    }
    std::size_t right = seed;
    while (right + 1 < rowStart + ScreenWidth && open(right + 1)) {
      ++right;
    }
    for (std::size_t index = left; index <= right; ++index) {
      graphics.fillMark[index] = mark;
      plot(index, graphics.fillColour);
    }
    const int row = static_cast<int>(rowStart / ScreenWidth);
    for (const int next : {row - 1, row + 1}) {
      if (next < 0 || next >= ScreenHeight) {
        continue;
      }
      bool inRun = false;
      for (std::size_t index = left; index <= right; ++index) {
        const std::size_t neighbour =
            index - rowStart + static_cast<std::size_t>(next) * ScreenWidth;
        const bool fillable = open(neighbour);
        if (fillable && !inRun) {
          stack.push_back(static_cast<int>(neighbour));
        }
        inRun = fillable;
      }
    }
  }
}

void outText(int x, int y, std::string_view text) {
  graphics.texts.push_back({x, y, graphics.colour, std::string(text)});
  for (const char character : text) {
    const auto& rows = glyph(static_cast<unsigned char>(character));
    const bool whole = onScreen(x, y) && onScreen(x + GlyphSize - 1, y + GlyphSize - 1);
    for (int row = 0; row < GlyphSize; ++row) {
      const unsigned bits = rows[static_cast<std::size_t>(row)];
      for (int column = 0; column < GlyphSize && bits != 0; ++column) {
        if ((bits & (0x80U >> column)) == 0) {
          continue;
        }
        // A glyph wholly on the screen needs no test per pixel.
        if (whole) {
          plot(static_cast<std::size_t>(indexOf(x + column, y + row)), graphics.colour);
        } else {
          putPixel(x + column, y + row, graphics.colour);
        }
      }
    }
    x += GlyphSize;
  }
}

const Framebuffer& framebuffer() {
  return graphics.pixels;
}

const std::vector<GraphicsText>& graphicsTexts() {
  return graphics.texts;
}

void loadFramebuffer(const Framebuffer& pixels) {
  graphics.pixels = pixels;
  graphics.texts.clear();
}

}  // namespace mill
