// The 8 x 8 character font used on the graphics screen and by the window's text screen.
#pragma once

#include <array>
#include <cstdint>

namespace mill {

constexpr int GlyphSize = 8;

// Eight rows, top first; bit 7 of a row is the leftmost pixel. Characters without a
// drawing of their own are blank.
const std::array<std::uint8_t, GlyphSize>& glyph(unsigned char character);

}  // namespace mill
