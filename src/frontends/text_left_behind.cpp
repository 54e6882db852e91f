/*
 * Turns the text screen into trimmed lines, and such lines into bytes for the locale.
 * textLeftBehind draws the screen at full size and cuts it down; plainText passes each cell's
 * character to appendCharacter and drops the colours.
 */
#include "frontends/text_left_behind.h"

#include <array>
#include <climits>
#include <cwchar>
#include <utility>

namespace mill {

namespace {

// A space on a coloured background is still visible, so it does not count as blank.
bool blank(const TerminalCell& cell) {
  return cell.character == U' ' && cell.background == ConsoleBlack;
}

}  // namespace

std::vector<std::vector<TerminalCell>> textLeftBehind(bool unicode) {
  const TerminalPicture picture = drawTextScreen(TextColumns, TextRows, unicode);
  std::vector<std::vector<TerminalCell>> lines;
  int kept = 0;
  for (int row = 0; row < picture.rows; ++row) {
    std::vector<TerminalCell> line(&picture.at(0, row), &picture.at(0, row) + picture.columns);
    while (!line.empty() && blank(line.back())) {
      line.pop_back();
    }
    // With text last on row 3 and the cursor on row 6, rows 4 and 5 stay as empty lines and kept
    // ends at 6.
    if (!line.empty() || row < textScreen().cursorRow) {
      kept = row + 1;
    }
    lines.push_back(std::move(line));
  }
  lines.resize(static_cast<std::size_t>(kept));
  return lines;
}

void appendCharacter(std::string& out, char32_t character) {
  std::array<char, MB_LEN_MAX> bytes{};
  std::mbstate_t state{};
  const std::size_t length = std::wcrtomb(bytes.data(), static_cast<wchar_t>(character), &state);
  if (length == static_cast<std::size_t>(-1)) {
    out += static_cast<char>(Unshowable);
    return;
  }
  out.append(bytes.data(), length);
}

std::string plainText(const std::vector<std::vector<TerminalCell>>& lines) {
  std::string out;
  for (const auto& line : lines) {
    for (const TerminalCell& cell : line) {
      appendCharacter(out, cell.character);
    }
    out += '\n';
  }
  return out;
}

}  // namespace mill
