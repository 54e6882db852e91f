#include "frontends/viewing.h"

#include <algorithm>

namespace mill {

namespace {

// The panel may take this much of the picture's width, in eighths, and no more.
constexpr int SmallestShareInEighths = 7;
constexpr int Eighths = 8;

}  // namespace

int firstListLine(const SidePanel& panel, int rows) {
  const int lines = static_cast<int>(panel.list.size());
  if (rows <= 0 || lines <= rows) {
    return 0;
  }
  const int focus = std::clamp(panel.listFocus, 0, lines - 1);
  return std::clamp(focus - rows / 2, 0, lines - rows);
}

bool panelWorthItsRoom(int withPanel, int alone, int enough) {
  return withPanel >= enough || withPanel * Eighths >= alone * SmallestShareInEighths;
}

}  // namespace mill
