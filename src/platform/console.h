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

// Foreground colours of the console on a black background.
enum TextAttribute : std::uint8_t { LightGrey = 7, LightCyan = 11, YellowText = 14 };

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
