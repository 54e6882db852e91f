/*
 * Checks the font over all 256 character codes: printable characters must have pixels, leave the
 * right column free and differ from one another, and the rest must be blank. The three tests share
 * the bounds 33 and 126, so they split the codes in the same way.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mill {
namespace {

// Space, code 32, is left out because its glyph has to be blank.
constexpr int FirstPrintable = 33;
constexpr int LastPrintable = 126;
constexpr std::uint8_t RightColumn = 0x01;

std::string describe(int character) {
  std::string text = "character " + std::to_string(character);
  if (character > ' ' && character < 127) {
    text += " '" + std::string(1, static_cast<char>(character)) + "'";
  }
  return text;
}

TEST(Font, PrintableGlyphsAreDrawnAndKeepTheRightColumnClear) {
  for (int character = FirstPrintable; character <= LastPrintable; ++character) {
    const auto& rows = glyph(static_cast<unsigned char>(character));
    bool drawn = false;
    for (int row = 0; row < GlyphSize; ++row) {
      drawn = drawn || rows[row] != 0;
      EXPECT_EQ(rows[row] & RightColumn, 0) << describe(character) << ", row " << row;
    }
    EXPECT_TRUE(drawn) << describe(character) << " has no pixel";
  }
}

TEST(Font, SpaceControlAndUndrawnCharactersAreBlank) {
  constexpr std::array<std::uint8_t, GlyphSize> blank{};
  for (int character = 0; character <= 255; ++character) {
    if (character >= FirstPrintable && character <= LastPrintable) {
      continue;
    }
    EXPECT_EQ(glyph(static_cast<unsigned char>(character)), blank) << describe(character);
  }
}

TEST(Font, PrintableGlyphsAreAllDifferent) {
  std::map<std::array<std::uint8_t, GlyphSize>, int> firstWithDrawing;
  for (int character = FirstPrintable; character <= LastPrintable; ++character) {
    // When the drawing is already a key, emplace keeps the earlier entry, so entry->second is the
    // first character with that shape.
    const auto [entry, added] =
        firstWithDrawing.emplace(glyph(static_cast<unsigned char>(character)), character);
    EXPECT_TRUE(added) << describe(character) << " looks the same as " << describe(entry->second);
  }
}

}  // namespace
}  // namespace mill
