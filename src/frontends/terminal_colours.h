// The console's colours in the terminal's colours: as near as a 256-colour terminal gets,
// the terminal's own sixteen, eight with bold for the bright ones, or none at all.
#pragma once

#include <array>
#include <cstdint>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "frontends/terminal_picture.h"

namespace mill {

enum class ColourRange : std::uint8_t { None, Eight, Sixteen, Cube };

// The terminal's colour numbers for the console's sixteen colours, and the colour pairs for
// the foreground and background combinations shown so far. Made once curses has started.
class Colours {
 public:
  Colours();

  ColourRange range() const { return range_; }

  // The terminal's number for a console colour; bright colours need the bold attribute on a
  // terminal of eight colours.
  short number(int colour) const { return numbers_[static_cast<std::size_t>(colour)]; }
  bool needsBold(int foreground) const;

  // The attributes and colour pair that show a cell.
  void style(const TerminalCell& cell, attr_t& attributes, short& pair);

 private:
  short numberOf(int colour) const;

  ColourRange range_ = ColourRange::None;
  std::array<short, ConsoleColours> numbers_{};
  std::array<short, ConsoleColours * ConsoleColours> pairs_{};
  short nextPair_ = 1;
};

}  // namespace mill
