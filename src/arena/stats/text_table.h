// A table for the text summary: columns of right-aligned cells, with name columns lined up
// on their left, each column widening to fit its longest cell.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace mill::arena {

// Columns of right-aligned cells. A column is as wide as it usually is, or one more than
// its longest cell where that is wider, so that neighbouring columns never run together;
// its heading moves right by as much as the column widens.
class Table {
 public:
  // `heading` as it stands over the column at its usual `width`.
  Table& column(std::string heading, std::size_t width) {
    headings_.push_back(std::move(heading));
    widths_.push_back(width);
    left_.push_back(false);
    return *this;
  }
  // A column of names, which read best lined up on their left: the cells and the heading
  // (two spaces in front of it) start where the column starts.
  Table& leftColumn(std::string heading, std::size_t width) {
    column("  " + std::move(heading), width);
    left_.back() = true;
    return *this;
  }

  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

  std::string text() const;

 private:
  std::vector<std::string> headings_;
  std::vector<std::size_t> widths_;
  std::vector<bool> left_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace mill::arena
