// The text screen as it stays behind after the program, on the terminal or on standard
// output: the lines down to where the program would write next, as the program wrote them.
#pragma once

#include <string>
#include <vector>

#include "frontends/terminal_picture.h"

namespace mill {

// Every row above the cursor's and the cursor's own when something is written on it (the
// lines the program ended with, empty ones included), each without its trailing blanks.
std::vector<std::vector<TerminalCell>> textLeftBehind(bool unicode);

// A character in the locale's encoding, Unshowable where it has none.
void appendCharacter(std::string& out, char32_t character);

// The lines as plain text in the locale's encoding, each ended by a newline.
std::string plainText(const std::vector<std::vector<TerminalCell>>& lines);

}  // namespace mill
