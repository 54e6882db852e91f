// The graphics screen with the panel for the people watching: the column beside the picture
// where the terminal has room for it, else the caption on a row of its own under it.
#include <algorithm>

#include "frontends/terminal_picture.h"

namespace mill {

namespace {

// The panel's text starts this far into its column and keeps as far from its right edge.
constexpr int PanelMargin = 1;
// The picture beside the panel is large enough at the width a terminal of 80 x 24 gives it.
constexpr int EnoughPictureColumns = 76;

void writeText(TerminalPicture& picture, int column, int row, int width, std::string_view text,
               std::uint8_t colour) {
  if (row < 0 || row >= picture.rows) {
    return;
  }
  const int end = std::min(column + width, picture.columns);
  for (std::size_t k = 0; k < text.size() && column + static_cast<int>(k) < end; ++k) {
    // The panel writes ASCII, which every terminal shows.
    picture.at(column + static_cast<int>(k), row) = {shownCharacter(text[k], false), colour,
                                                     ConsoleBlack};
  }
}

void copyInto(TerminalPicture& target, const TerminalPicture& source) {
  for (int row = 0; row < source.rows; ++row) {
    for (int column = 0; column < source.columns; ++column) {
      target.at(column, row) = source.at(column, row);
    }
  }
}

void drawColumn(TerminalPicture& picture, int left, const SidePanel& panel) {
  const int column = left + PanelMargin;
  const int width = PanelColumns - 2 * PanelMargin;
  forEachColumnLine(panel, picture.rows, [&](int row, const PanelLine& line) {
    writeText(picture, column, row, width, line.text, line.colour);
  });
}

}  // namespace

TerminalPicture drawWatchedScreen(int columns, int rows, CellDetail detail,
                                  const SidePanel& panel) {
  const std::vector<PointMark> noMarks;
  const std::vector<PointMark>& marks = panel.open ? panel.marks : noMarks;
  TerminalPicture picture(columns, rows);
  const int besidePanel = columns - PanelColumns;
  if (panel.open && besidePanel > 0 &&
      panelWorthItsRoom(graphicsScreenSize(besidePanel, rows, detail).columns,
                        graphicsScreenSize(columns, rows, detail).columns, EnoughPictureColumns)) {
    copyInto(picture, drawGraphicsScreen(besidePanel, rows, detail, marks));
    drawColumn(picture, besidePanel, panel);
    return picture;
  }
  if (panel.caption.empty() || rows < 2) {
    return drawGraphicsScreen(columns, rows, detail, marks);
  }
  copyInto(picture, drawGraphicsScreen(columns, rows - 1, detail, marks));
  const int width = static_cast<int>(panel.caption.size());
  const int shown = graphicsScreenSize(columns, rows - 1, detail).columns;
  const int left = std::max(0, (columns - shown) / 2);
  writeText(picture, std::min(left, std::max(0, columns - width)), rows - 1, columns, panel.caption,
            LightGrey);
  return picture;
}

}  // namespace mill
