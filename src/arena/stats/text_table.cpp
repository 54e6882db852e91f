/*
 * Lays out headings and rows as aligned lines: it first widens each column to suit its longest
 * cell, then pads the cells to that width.
 */
#include "arena/stats/text_table.h"

#include <algorithm>

namespace mill::arena {

std::string Table::text() const {
  std::vector<std::size_t> widths = widths_;
  for (const auto& cells : rows_) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // A left cell is written after two blanks and a right one needs at least one before it, so 9
      // characters need a width of 11 or 10.
      widths[i] = std::max(widths[i], cells[i].size() + (left_[i] ? 2 : 1));
    }
  }
  const auto pad = [](std::size_t width, std::size_t used) {
    return std::string(width - std::min(width, used), ' ');
  };
  // A line ends at its last cell, whatever padding a name column at the end left.
  const auto endLine = [](std::string& text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text += '\n';
  };
  std::string text;
  for (std::size_t i = 0; i < headings_.size(); ++i) {
    // A right-aligned heading is taken to be as wide as its declared column, so it is shifted only
    // by what the column has grown: from 8 to 10, two blanks.
    text += left_[i] ? headings_[i] + pad(widths[i], headings_[i].size())
                     : pad(widths[i], widths_[i]) + headings_[i];
  }
  endLine(text);
  for (const auto& cells : rows_) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      text += left_[i] ? "  " + cells[i] + pad(widths[i], cells[i].size() + 2)
                       : pad(widths[i], cells[i].size()) + cells[i];
    }
    endLine(text);
  }
  return text;
}

}  // namespace mill::arena
