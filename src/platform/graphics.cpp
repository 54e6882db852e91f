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
};

thread_local GraphicsState graphics;

bool onScreen(int x, int y) {
  return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

int indexOf(int x, int y) {
  return y * ScreenWidth + x;
}

}  // namespace

void putPixel(int x, int y, int colour) {
  if (!onScreen(x, y)) {
    return;
  }
  std::uint8_t& pixel = graphics.pixels[static_cast<std::size_t>(indexOf(x, y))];
  const auto value = static_cast<std::uint8_t>(colour & 3);
  pixel = graphics.writeMode == WriteMode::Xor ? static_cast<std::uint8_t>(pixel ^ value) : value;
}

int getPixel(int x, int y) {
  return onScreen(x, y) ? graphics.pixels[static_cast<std::size_t>(indexOf(x, y))] : int{Black};
}

void openGraphics() {
  graphics.open = true;
  graphics.colour = Yellow;
  graphics.fillColour = Yellow;
  graphics.writeMode = WriteMode::Copy;
  graphics.pixels.fill(Black);
  frontEnd().graphicsOpened();
}

void closeGraphics() {
  graphics.open = false;
  frontEnd().graphicsClosed();
}

bool graphicsOpen() {
  return graphics.open;
}

void clearGraphics() {
  graphics.pixels.fill(Black);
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
  std::vector<std::pair<int, int>> quadrant;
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
  std::vector<std::pair<int, int>> outline;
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
  for (int y = std::min(top, bottom); y <= std::max(top, bottom); ++y) {
    for (int x = std::min(left, right); x <= std::max(left, right); ++x) {
      putPixel(x, y, graphics.fillColour);
    }
  }
}

void floodFill(int x, int y, int border) {
  if (!onScreen(x, y) || getPixel(x, y) == (border & 3)) {
    return;
  }
  if (++graphics.fillNumber == 0) {
    graphics.fillMark.fill(0);
    graphics.fillNumber = 1;
  }
  const std::uint16_t mark = graphics.fillNumber;
  auto& stack = graphics.fillStack;
  stack.clear();
  stack.push_back(indexOf(x, y));
  graphics.fillMark[static_cast<std::size_t>(indexOf(x, y))] = mark;
  while (!stack.empty()) {
    const int index = stack.back();
    stack.pop_back();
    const int px = index % ScreenWidth;
    const int py = index / ScreenWidth;
    putPixel(px, py, graphics.fillColour);
    const std::array<std::pair<int, int>, 4> neighbours{
        {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}};
    for (const auto& [nx, ny] : neighbours) {
      if (!onScreen(nx, ny)) {
        continue;
      }
      const auto next = static_cast<std::size_t>(indexOf(nx, ny));
      if (graphics.fillMark[next] != mark && graphics.pixels[next] != (border & 3)) {
        graphics.fillMark[next] = mark;
        stack.push_back(static_cast<int>(next));
      }
    }
  }
}

void outText(int x, int y, std::string_view text) {
  for (const char character : text) {
    const auto& rows = glyph(static_cast<unsigned char>(character));
    for (int row = 0; row < GlyphSize; ++row) {
      for (int column = 0; column < GlyphSize; ++column) {
        if ((rows[static_cast<std::size_t>(row)] & (0x80U >> column)) != 0) {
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

void loadFramebuffer(const Framebuffer& pixels) {
  graphics.pixels = pixels;
}

}  // namespace mill
