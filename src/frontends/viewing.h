// What a front end does for the people watching, beside the program's own screens: a panel
// of text beside the graphics screen with marks on the board in a layer of its own, and a
// key pressed for them when nobody presses one in time. The program fills the panel in and
// tells the pacer which waits to end before it waits for a key; the front end draws the
// panel whenever it presents the graphics screen. Neither is ever drawn into the
// framebuffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace mill {

// The panel's column in characters, a margin on either side included.
constexpr int PanelColumns = 28;

// The console colours the panel writes in besides the console's own.
constexpr std::uint8_t PanelLightGreen = ConsoleLightGreen;
constexpr std::uint8_t PanelLightRed = ConsoleLightRed;
constexpr std::uint8_t PanelLightMagenta = ConsoleLightMagenta;
constexpr std::uint8_t PanelWhite = ConsoleWhite;

struct PanelLine {
  std::string text;
  // A console colour, 0 to 15.
  std::uint8_t colour = LightGrey;
  friend bool operator==(const PanelLine&, const PanelLine&) = default;
};

// A ring around a point of the board.
struct PointMark {
  // The point's centre on the 320 x 200 picture.
  int x = 0;
  int y = 0;
  // A console colour, 0 to 15.
  std::uint8_t colour = PanelWhite;
  friend bool operator==(const PointMark&, const PointMark&) = default;
};

struct SidePanel {
  // Whether the column and the marks are wanted; the caption is shown either way.
  bool open = true;
  // One line that stands for the panel under the picture when the column has no room.
  std::string caption;
  // Lines at the top and at the bottom of the column, and a list between them that scrolls
  // to keep its focus line in view.
  std::vector<PanelLine> head;
  std::vector<PanelLine> list;
  std::vector<PanelLine> foot;
  int listFocus = -1;
  std::vector<PointMark> marks;
};

// The first line of the list shown when `rows` rows are left for it: the focus line as near
// the middle as the list allows.
int firstListLine(const SidePanel& panel, int rows);

// Hands `draw(row, line)` each line the column shows in `rows` rows of its own, with its
// row from 0: the head from the top, the foot at the bottom with a blank row above it, and
// between them as much of the list as fits. Where the column is too short the head and the
// foot are handed all the same, below the rows there are.
template <typename Draw>
void forEachColumnLine(const SidePanel& panel, int rows, Draw&& draw) {
  int row = 0;
  for (const PanelLine& line : panel.head) {
    draw(row++, line);
  }
  const int footRows = static_cast<int>(panel.foot.size());
  const int listRows = std::max(0, rows - row - footRows - (footRows > 0 ? 1 : 0));
  const int first = firstListLine(panel, listRows);
  for (int k = first; k < static_cast<int>(panel.list.size()) && k < first + listRows; ++k) {
    draw(row++, panel.list[static_cast<std::size_t>(k)]);
  }
  row = std::max(row + 1, rows - footRows);
  for (const PanelLine& line : panel.foot) {
    draw(row++, line);
  }
}

// Whether the picture beside the panel, `withPanel` wide, is still large enough for the
// column to be worth its room: near the width `alone` it has without the panel, or at least
// `enough` wide, in the front end's own units.
bool panelWorthItsRoom(int withPanel, int alone, int enough);

// Ends the waits for a key that it is told of with a key of its own once the pace has gone
// by, unless a key came first.
class KeyPacer {
 public:
  // What it presses: a plain key that every wait of the host takes.
  static constexpr int Key = ' ';

  explicit KeyPacer(int milliseconds) : milliseconds_(milliseconds) {}

  int milliseconds() const { return milliseconds_; }
  // The next `waits` waits for a key end by themselves.
  void pressNext(int waits) { waits_ = waits; }
  // Whether the first wait after the graphics screen opens ends by itself as well.
  void pressAfterGraphicsOpen(bool on) { afterGraphicsOpen_ = on; }

  // For the front end: the graphics screen has opened; a wait is to be paced; a paced wait
  // has ended, by a key or by the pace.
  void graphicsOpened() {
    if (afterGraphicsOpen_) {
      waits_ = 1;
    }
  }
  bool pacing() const { return waits_ > 0; }
  void waited() {
    if (waits_ > 0) {
      --waits_;
    }
  }

 private:
  int milliseconds_;
  int waits_ = 0;
  bool afterGraphicsOpen_ = false;
};

// What a front end is given for the people watching; nothing of it by default.
struct Viewing {
  const SidePanel* panel = nullptr;
  KeyPacer* pacer = nullptr;

  // For a front end about to wait for a key with none come yet: whether the wait is paced
  // and its pace went by first, `waitForKey(milliseconds)` saying whether a key came in
  // that time. The front end then answers KeyPacer::Key.
  template <typename WaitForKey>
  bool paceWentBy(WaitForKey&& waitForKey) const {
    if (pacer == nullptr || !pacer->pacing()) {
      return false;
    }
    pacer->waited();
    return !waitForKey(pacer->milliseconds());
  }
  // For the front end: the graphics screen has opened.
  void graphicsOpened() const {
    if (pacer != nullptr) {
      pacer->graphicsOpened();
    }
  }
};

}  // namespace mill
