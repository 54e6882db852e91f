/*
 * Chooses terminal colour numbers for the console's sixteen colours and makes curses colour pairs
 * on demand. The constructor settles the colour range first, then fills numbers_ from it through
 * numberOf. style later combines those numbers into pairs, caching each one in pairs_. Curses has
 * to be running before a Colours is made, since the range comes from its colour count.
 */
#include "frontends/terminal_colours.h"

#include <climits>

#include "frontends/palette.h"

namespace mill {

namespace {

constexpr int ColourCube = 256;
constexpr int FirstCubeColour = 16;
constexpr int CubeSide = 6;
constexpr std::array<int, CubeSide> CubeLevels{0, 95, 135, 175, 215, 255};
constexpr int FirstGreyColour = 232;
constexpr int GreyBase = 8;
// The greys run from 8 at index 232 to 238 at index 255.
constexpr int GreyStep = 10;

// Red and blue swap places between the console's numbering and the terminal's.
short ansiOf(int colour) {
  // A colour with just the blue bit comes out with just the red bit; with both or neither it is
  // unchanged. Green and bright pass through in `others`.
  const unsigned bits = static_cast<unsigned>(colour);
  const unsigned others = bits & ~(ConsoleBlueBit | ConsoleRedBit);
  return static_cast<short>(others | ((bits & ConsoleBlueBit) != 0 ? ConsoleRedBit : 0) |
                            ((bits & ConsoleRedBit) != 0 ? ConsoleBlueBit : 0));
}

// The nearest of the 256-colour terminal's fixed colours; its first sixteen follow the
// terminal's own theme and are left out.
short nearestFixed(const Rgb& wanted) {
  const auto distanceTo = [&](int red, int green, int blue) {
    return (red - wanted.red) * (red - wanted.red) +
           (green - wanted.green) * (green - wanted.green) +
           (blue - wanted.blue) * (blue - wanted.blue);
  };
  int best = FirstCubeColour;
  int bestDistance = INT_MAX;
  for (int index = FirstCubeColour; index < ColourCube; ++index) {
    int red = 0;
    int green = 0;
    int blue = 0;
    if (index < FirstGreyColour) {
      // The cube counts in base six, red first: index 196 gives 180, which splits into 5, 0, 0 and
      // so the levels 255, 0, 0.
      const int cube = index - FirstCubeColour;
      red = CubeLevels[static_cast<std::size_t>(cube / (CubeSide * CubeSide))];
      green = CubeLevels[static_cast<std::size_t>(cube / CubeSide % CubeSide)];
      blue = CubeLevels[static_cast<std::size_t>(cube % CubeSide)];
    } else {
      red = green = blue = GreyBase + GreyStep * (index - FirstGreyColour);
    }
    const int found = distanceTo(red, green, blue);
    if (found < bestDistance) {
      best = index;
      bestDistance = found;
    }
  }
  return static_cast<short>(best);
}

}  // namespace

Colours::Colours() {
  // Leaving here keeps the range at None, which style handles without touching any pair.
  if (!has_colors() || start_color() == ERR) {
    return;
  }
  // Colour numbers are passed to curses as shorts, so a terminal reporting more than SHRT_MAX
  // colours, such as 16777216, is treated as one of sixteen.
  range_ = COLORS >= ColourCube && COLORS <= SHRT_MAX ? ColourRange::Cube
           : COLORS >= ConsoleColours                 ? ColourRange::Sixteen
                                                      : ColourRange::Eight;
  for (int colour = 0; colour < ConsoleColours; ++colour) {
    numbers_[static_cast<std::size_t>(colour)] = numberOf(colour);
  }
}

bool Colours::needsBold(int foreground) const {
  return range_ == ColourRange::Eight &&
         (static_cast<unsigned>(foreground) & ConsoleBrightBit) != 0;
}

void Colours::style(const TerminalCell& cell, attr_t& attributes, short& pair) {
  attributes = A_NORMAL;
  pair = 0;
  if (range_ == ColourRange::None) {
    // Without colour, reverse video is all that sets a cell with a background apart.
    if (cell.background != ConsoleBlack) {
      attributes = A_REVERSE;
    }
    return;
  }
  if (needsBold(cell.foreground)) {
    attributes = A_BOLD;
  }
  // One slot per combination: with sixteen colours, 14 on 1 is slot 225. Zero means not made yet,
  // as pair 0 is curses' own default.
  short& known =
      pairs_[static_cast<std::size_t>(cell.foreground * ConsoleColours + cell.background)];
  // When the pairs run out or curses refuses one, the slot stays 0 and the cell shows in the
  // default pair. nextPair_ moves on only after a success, so no number is lost.
  if (known == 0 && nextPair_ < COLOR_PAIRS &&
      init_pair(nextPair_, number(cell.foreground), number(cell.background)) == OK) {
    known = nextPair_++;
  }
  pair = known;
}

short Colours::numberOf(int colour) const {
  switch (range_) {
    case ColourRange::Cube:
      return nearestFixed(TextRgb[static_cast<std::size_t>(colour)]);
    case ColourRange::Sixteen:
      return ansiOf(colour);
    default:
      // Bright and dark share a number here. needsBold makes up for it in the foreground; a bright
      // background looks like its dark one.
      return static_cast<short>(static_cast<unsigned>(ansiOf(colour)) & ~ConsoleBrightBit);
  }
}

}  // namespace mill
