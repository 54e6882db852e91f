// The screen that the program shows now, the graphics screen or the text screen, as a picture
// of 0xAARRGGBB pixels in the screen's own resolution, before the window scales it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontends/palette.h"

namespace mill {

// A glyph row's leftmost pixel.
constexpr unsigned LeftmostBit = 0x80U;

// The window's pixels are 0xAARRGGBB, and always opaque.
constexpr std::uint32_t Opaque = 0xFF000000;

inline std::uint32_t packed(const Rgb& colour) {
  return Opaque | static_cast<std::uint32_t>(colour.red) << 16 |
         static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
}

// The screen the program shows now, in its own resolution.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  void resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Opaque);
  }
  std::uint32_t& at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The framebuffer, one pixel for each of its pixels, in the palette's colours.
void drawGraphicsScreen(Picture& picture);

// The text screen's characters in the 8 x 8 font, with the cursor where it is shown.
void drawTextScreen(Picture& picture);

}  // namespace mill
