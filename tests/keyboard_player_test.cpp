/*
 * Runs the keyboard player on scripted keys and checks the answer bytes it leaves and the pixels
 * it draws. callWith fills the key script, paints a position and returns the answers, the number
 * of unread keys and the pictures from before, during and after the call, which the later tests
 * compare. The cursor tables are checked first against the geometry of the drawn board, since the
 * paths in the key cases rest on them.
 */
#include "players/keyboard_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/scripted.h"
#include "rules/board_display.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "support/program.h"

namespace mill {
namespace {

// The order matters: a direction is the index into the list of tables in the CursorTables test.
enum Direction { Right, Left, Up, Down };

// The point one line away in that direction on the drawn board, or the point itself.
int neighbourOnScreen(int point, Direction direction) {
  for (int other = FirstPoint; other <= LastPoint; ++other) {
    // Sharing a row or column is not enough; a line must join the two points.
    if (!adjacent(point, other)) {
      continue;
    }
    const int dx = pointX(other) - pointX(point);
    // Screen rows grow downwards, so Up means a negative dy.
    const int dy = pointY(other) - pointY(point);
    const bool matches =
        (direction == Right && dx > 0 && dy == 0) || (direction == Left && dx < 0 && dy == 0) ||
        (direction == Up && dy < 0 && dx == 0) || (direction == Down && dy > 0 && dx == 0);
    if (matches) {
      return other;
    }
  }
  return point;
}

TEST(CursorTables, FollowTheDrawnLines) {
  const CursorTable* tables[] = {&CursorRight, &CursorLeft, &CursorUp, &CursorDown};
  for (const Direction direction : {Right, Left, Up, Down}) {
    for (int point = FirstPoint; point <= LastPoint; ++point) {
      EXPECT_EQ((*tables[direction])[static_cast<std::size_t>(point)],
                neighbourOnScreen(point, direction))
          << "point " << point << " direction " << direction;
    }
  }
  // These fixed values do not depend on neighbourOnScreen, and show that a cursor with nowhere to
  // go stays put.
  EXPECT_EQ(CursorUp[1], 1);
  EXPECT_EQ(CursorRight[2], 10);
  EXPECT_EQ(CursorRight[10], 18);
  EXPECT_EQ(CursorRight[18], 18);
}

// A front end that keeps the picture seen at every key read.
class PictureWatcher : public ScriptedFrontEnd {
 public:
  int readKey() override {
    constexpr std::size_t Kept = 64;
    // The picture is taken before the key is handed over, so it shows what stood on the screen
    // during the wait. Pictures after the 64th are dropped.
    if (pictures.size() < Kept) {
      pictures.push_back(framebuffer());
    }
    return ScriptedFrontEnd::readKey();
  }
  std::vector<Framebuffer> pictures;
};

struct Call {
  std::uint8_t from;
  std::uint8_t to;
  std::size_t keysLeft;
  std::vector<Framebuffer> pictures;
  Framebuffer before;
  Framebuffer after;
};

// Calls the keyboard player on a drawn board with the keys given; an extended key is written
// as {0, scan code} pressed together.
Call callWith(const BoardView& view, std::int16_t moveNo, std::uint8_t from, std::uint8_t to,
              const std::function<void(ScriptedFrontEnd&)>& keys) {
  PictureWatcher frontEnd;
  keys(frontEnd);
  Call call{};
  test::runAsProgram(frontEnd, [&] {
    openGraphics();
    Board board;
    resetBoard(board);
    for (int point = FirstPoint; point <= LastPoint; ++point) {
      if (view[point] != Empty) {
        paintPoint(point, view[point]);
      }
    }
    call.before = framebuffer();
    KeyboardPlayer(view, moveNo, from, to);
    call.after = framebuffer();
  });
  call.from = from;
  call.to = to;
  call.keysLeft = frontEnd.keysLeft();
  call.pictures = frontEnd.pictures;
  return call;
}

constexpr int E = KeyEnter;
// Codes of arrows written as pairs {0, scan} in the cases below.
constexpr int R = -ScanRight;
constexpr int L = -ScanLeft;
constexpr int U = -ScanUp;
constexpr int D = -ScanDown;

void addKeys(ScriptedFrontEnd& frontEnd, const std::vector<int>& keys) {
  for (const int key : keys) {
    // Zero counts as a plain key, so the case with 0 and 59 scripts an extended key as two
    // separate entries.
    if (key < 0) {
      frontEnd.addExtendedKey(-key);
    } else {
      frontEnd.addKeys({key});
    }
  }
}

TEST(KeyboardPlayer, KeysAndChoices) {
  BoardView view;
  for (const int point : {2, 10, 5}) {
    view[point] = Own;
  }
  for (const int point : {1, 18, 12}) {
    view[point] = Opponent;
  }
  struct Case {
    const char* what;
    std::int16_t moveNo;
    int entryFrom;
    int entryTo;
    std::vector<int> keys;
    int from;
    int to;
  };
  // In the placing cases one accepted Enter ends the call and to keeps its entry value, as 7 and
  // 44 do. From move 19 on, the first accepted Enter picks an own stone and the second an empty
  // point. In the move 19 case 3 is empty and 1 is the opponent's, so both are refused; then 2 is
  // taken and 3 becomes the destination. The last case shows that distance is not checked here: 10
  // to 24 is answered.
  const Case cases[] = {
      {"move 1 starts on point 1 whatever from holds", 1, 13, 7, {D, D, E}, 3, 7},
      {"move 2 starts on the other side's stone", 2, 12, 0, {E, R, E}, 13, 0},
      {"Up on 1 stays, Down goes to 2", 3, 1, 0, {E, U, E, D, D, E}, 3, 0},
      {"Right from 2 to 10 to 18 and no further", 5, 2, 0, {R, R, R, E, D, E}, 19, 0},
      {"Enter on an occupied point does nothing", 7, 5, 44, {E, L, E}, 4, 44},
      {"the letters M, K, H, P move like the arrows", 9, 20, 0, {'M', 'H', 'P', 'K', E}, 20, 0},
      {"lower case m, F1 and Esc do nothing", 9, 20, 0, {'m', 0, 59, 27, 'h', E}, 20, 0},
      {"moving: empty and opponent sources refused", 19, 3, 0, {E, U, U, E, D, E, D, E}, 2, 3},
      {"moving: the source itself as destination refused", 20, 5, 9, {E, E, L, E}, 5, 4},
      {"moving: a far empty point is answered as chosen", 21, 10, 0, {E, U, R, D, E}, 10, 24},
  };
  for (const Case& c : cases) {
    const Call call = callWith(view, c.moveNo, static_cast<std::uint8_t>(c.entryFrom),
                               static_cast<std::uint8_t>(c.entryTo),
                               [&](ScriptedFrontEnd& f) { addKeys(f, c.keys); });
    EXPECT_EQ(call.from, c.from) << c.what;
    EXPECT_EQ(call.to, c.to) << c.what;
    EXPECT_EQ(call.keysLeft, 0U) << c.what;
    EXPECT_TRUE(call.after == call.before) << c.what << ": the cursor was left on the screen";
  }
}

TEST(KeyboardPlayer, TheCursorIsACrossDrawnWithXor) {
  BoardView view;
  view[9] = Own;
  view[16] = Opponent;
  struct Case {
    int point;
    int colour;
    int crossColour;
  };
  // With XOR the cross depends on what lies under it, so an empty point and both stone colours are
  // tried.
  const Case cases[] = {{1, Black, Yellow}, {9, LightGreen, LightRed}, {16, LightRed, LightGreen}};
  for (const Case& c : cases) {
    // Start on the point (entry from), look, and place elsewhere.
    const Call call =
        callWith(view, 2, static_cast<std::uint8_t>(c.point), 0, [](ScriptedFrontEnd& f) {
          // The three paths end on the empty points 3, 11 and 24, so Enter is accepted and the
          // player returns.
          addKeys(f, {U, D, D, E});
        });
    ASSERT_GE(call.pictures.size(), 2U);
    const Framebuffer& shown = call.pictures[0];
    const int x = pointX(c.point);
    const int y = pointY(c.point);
    for (int d = -2; d <= 2; ++d) {
      if (d == 0) {
        continue;
      }
      EXPECT_EQ(shown[static_cast<std::size_t>(y * ScreenWidth + x + d)], c.crossColour) << c.point;
      EXPECT_EQ(shown[static_cast<std::size_t>((y + d) * ScreenWidth + x)], c.crossColour)
          << c.point;
    }
    EXPECT_EQ(shown[static_cast<std::size_t>(y * ScreenWidth + x)], c.colour) << "centre";
    int changed = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      changed += shown[i] != call.before[i] ? 1 : 0;
    }
    // Four arms of two pixels each; nothing else on the screen may change.
    EXPECT_EQ(changed, 8) << c.point;
    // The scan code of an extended key is read with the cursor off.
    EXPECT_TRUE(call.pictures[1] == call.before) << c.point;
  }
}

}  // namespace
}  // namespace mill
