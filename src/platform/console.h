// The 80 x 25 text console: characters with attributes, a cursor, and writes that wrap at
// the right edge and scroll at the bottom. With the platform's drawing off (a headless
// program) clearing and writing do nothing, and numbers are not formatted.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mill {

constexpr int TextColumns = 80;
constexpr int TextRows = 25;

// The console's sixteen colours by number: bit 0 blue, bit 1 green, bit 2 red, bit 3 the
// bright ones. A text attribute holds its foreground colour in the low four bits and its
// background in the three above them.
constexpr int ConsoleColours = 16;
constexpr unsigned ConsoleBlueBit = 0x1;
constexpr unsigned ConsoleRedBit = 0x4;
constexpr unsigned ConsoleBrightBit = 0x8;
constexpr unsigned TextForegroundBits = 0xF;
constexpr int TextBackgroundShift = 4;
constexpr unsigned TextBackgroundBits = 0x7;

// The colours the programs write in; the console writes in light grey on black until told
// otherwise.
enum TextAttribute : std::uint8_t {
  ConsoleBlack = 0,
  LightGrey = 7,
  ConsoleLightGreen = 10,
  LightCyan = 11,
  ConsoleLightRed = 12,
  ConsoleLightMagenta = 13,
  YellowText = 14,
  ConsoleWhite = 15,
};

struct TextCell {
  char character = ' ';
  std::uint8_t attribute = LightGrey;
};

struct TextScreen {
  std::array<std::array<TextCell, TextColumns>, TextRows> cells{};
  int cursorRow = 0;
  int cursorColumn = 0;
};

void setTextAttribute(int attribute);
// Clears the screen to blanks in the current attribute and homes the cursor.
void clearScreen();
void writeString(std::string_view text);
void writeLine(std::string_view text = {});
void writeChar(char character);
void writeCharLine(char character);
void writeInt(long value);
void writeIntLine(long value);

// Text written from here on goes through the system's character output instead of straight
// into video memory. The picture is the same either way; the setting is kept so that it
// can be seen to have been made.
void routeThroughCharacterOutput();
bool routedThroughCharacterOutput();

const TextScreen& textScreen();

}  // namespace mill
