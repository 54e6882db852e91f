/*
 * Keeps one text screen per thread and tells the front end of changes to it. The string, character
 * and number functions all end in write, which puts the characters into the cells one by one and
 * then passes on the whole text, so the screen is already up to date when the front end hears of
 * it. The line functions send their newline as a separate write.
 */
#include "platform/console.h"

#include <string>

#include "platform/frontend.h"
#include "platform/graphics.h"

namespace mill {

namespace {

struct ConsoleState {
  TextScreen screen;
  std::uint8_t attribute = LightGrey;
  bool throughCharacterOutput = false;
};

thread_local ConsoleState console;

void scrollUp() {
  auto& cells = console.screen.cells;
  // Runs from the top down, so that each row is copied up before it is overwritten.
  for (int row = 1; row < TextRows; ++row) {
    cells[static_cast<std::size_t>(row - 1)] = cells[static_cast<std::size_t>(row)];
  }
  cells[TextRows - 1].fill(TextCell{' ', console.attribute});
}

void newLine() {
  console.screen.cursorColumn = 0;
  if (++console.screen.cursorRow == TextRows) {
    console.screen.cursorRow = TextRows - 1;
    scrollUp();
  }
}

void put(char character) {
  auto& screen = console.screen;
  if (character == '\n') {
    newLine();
    return;
  }
  if (character == '\r') {
    screen.cursorColumn = 0;
    return;
  }
  screen.cells[static_cast<std::size_t>(screen.cursorRow)]
              [static_cast<std::size_t>(screen.cursorColumn)] = {character, console.attribute};
  // The wrap comes as column 79 is filled, not at the next character: 80 characters from column 0
  // and then a newline move the cursor down two rows.
  if (++screen.cursorColumn == TextColumns) {
    newLine();
  }
}

void write(std::string_view text) {
  // With drawing off the cursor stays put too, and the front end is not told.
  if (!drawing()) {
    return;
  }
  for (const char character : text) {
    put(character);
  }
  frontEnd().textWritten(text, console.attribute);
}

}  // namespace

void setTextAttribute(int attribute) {
  console.attribute = static_cast<std::uint8_t>(attribute);
}

void clearScreen() {
  if (!drawing()) {
    return;
  }
  for (auto& row : console.screen.cells) {
    row.fill(TextCell{' ', console.attribute});
  }
  console.screen.cursorRow = 0;
  console.screen.cursorColumn = 0;
  frontEnd().textCleared();
}

void writeString(std::string_view text) {
  write(text);
}

void writeLine(std::string_view text) {
  write(text);
  write("\n");
}

void writeChar(char character) {
  write(std::string_view(&character, 1));
}

void writeCharLine(char character) {
  writeChar(character);
  write("\n");
}

void writeInt(long value) {
  if (drawing()) {
    write(std::to_string(value));
  }
}

void writeIntLine(long value) {
  writeInt(value);
  write("\n");
}

void routeThroughCharacterOutput() {
  console.throughCharacterOutput = true;
}

bool routedThroughCharacterOutput() {
  return console.throughCharacterOutput;
}

const TextScreen& textScreen() {
  return console.screen;
}

}  // namespace mill
