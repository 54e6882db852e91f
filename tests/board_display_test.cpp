/*
 * Compares the drawn board with geometry that the tests work out for themselves: segment pixels
 * from a table, and boxes around the point centres. The fixture resets a board before each test,
 * which also draws it, and the tests then read single pixels or copy the whole framebuffer and
 * compare the copies. The framebuffer and the drawing switch are reached through free functions
 * and outlive a test, so a test that changes the switch must put it back.
 */
#include "rules/board_display.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "rules/board.h"
#include "rules/referee.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "support/snapshot.h"

namespace mill {
namespace {

using Pixel = std::pair<int, int>;

// Distance from a point's centre to its outermost outline pixels, so a circle fills a box of 11 by
// 9 pixels. Stones must stay strictly inside these distances.
constexpr int ReachX = 5;
constexpr int ReachY = 4;

// The pixels of every segment of the drawn board, from the segment tables: each side of a
// ring in two halves, and the cross segments of the middle and outer rings.
std::set<Pixel> segmentPixels() {
  // Here a and e are the half width and half height of ring r around the centre (160, 100), with
  // ring 1 innermost. Segments stop on the circles' outline: for r = 1 the top left half runs from
  // x = 135 to 155 on row 75, five columns short of the centres at 130 and 160.
  std::set<Pixel> pixels;
  // Both ends are included and may come in either order; the right and lower cross segments are
  // given from the outside inwards.
  auto segment = [&](int x1, int y1, int x2, int y2) {
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
      for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
        pixels.insert({x, y});
      }
    }
  };
  for (int r = 1; r <= 3; ++r) {
    const int a = 30 * r;
    const int e = 25 * r;
    segment(165 - a, 100 - e, 155, 100 - e);
    segment(165, 100 - e, 155 + a, 100 - e);
    segment(165 - a, 100 + e, 155, 100 + e);
    segment(165, 100 + e, 155 + a, 100 + e);
    segment(160 - a, 104 - e, 160 - a, 96);
    segment(160 - a, 104, 160 - a, 96 + e);
    segment(160 + a, 104 - e, 160 + a, 96);
    segment(160 + a, 104, 160 + a, 96 + e);
    // Each cross segment leads from a side's midpoint to the next ring inside. For r = 2 the left
    // one covers x = 105 to 125, between the centres at 100 and 130.
    if (r > 1) {
      segment(165 - a, 100, 185 - a, 100);
      segment(155 + a, 100, 135 + a, 100);
      segment(160, 104 - e, 160, 121 - e);
      segment(160, 96 + e, 160, 79 + e);
    }
  }
  return pixels;
}

// True for the whole box, including corners the round outline doesn't reach, so a caller can't
// conclude a colour from it.
bool insideCircleBox(int x, int y) {
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (std::abs(x - pointX(point)) <= ReachX && std::abs(y - pointY(point)) <= ReachY) {
      return true;
    }
  }
  return false;
}

class BoardDisplay : public testing::Test {
 protected:
  void SetUp() override {
    // A stone is put down first, so that finding the board empty proves that resetBoard cleared
    // it.
    board_[7] = 2;
    resetBoard(board_);
  }
  Board board_;
};

TEST_F(BoardDisplay, PointCentresFollowTheRingRule) {
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    // Points 1 to 8 lie on the outer ring (r = 3) and 17 to 24 on the inner one. Position 1 is the
    // top left corner and the count goes down the left side and on around; index 0 of both tables
    // is filler. Point 12 gives r = 2 and position 4, hence (160, 150).
    const int r = 3 - (point - 1) / 8;
    const int position = (point - 1) % 8 + 1;
    const int columns[] = {0, -1, -1, -1, 0, 1, 1, 1, 0};
    const int rows[] = {0, -1, 0, 1, 1, 1, 0, -1, -1};
    EXPECT_EQ(pointX(point), 160 + columns[position] * 30 * r) << point;
    EXPECT_EQ(pointY(point), 100 + rows[position] * 25 * r) << point;
  }
  // Fixed numbers, so that an error in the tables above can't hide behind the same error in the
  // code.
  EXPECT_EQ(pointX(12), 160);
  EXPECT_EQ(pointY(12), 150);
  EXPECT_EQ(pointX(21), 190);
  EXPECT_EQ(pointY(21), 125);
}

TEST_F(BoardDisplay, EmptyBoardIsCirclesAndSegmentsOnly) {
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    EXPECT_EQ(board_[point], Empty);
  }
  const std::set<Pixel> segments = segmentPixels();
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      const int pixel = getPixel(x, y);
      // Segments are tested first because their end pixels also lie in circle boxes, where the
      // last branch would accept black.
      if (segments.count({x, y}) == 1) {
        EXPECT_EQ(pixel, Yellow) << "segment pixel " << x << "," << y;
      } else if (!insideCircleBox(x, y)) {
        EXPECT_EQ(pixel, Black) << "background pixel " << x << "," << y;
      } else {
        EXPECT_TRUE(pixel == Black || pixel == Yellow) << x << "," << y;
      }
    }
  }
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    const int x = pointX(point);
    const int y = pointY(point);
    EXPECT_EQ(getPixel(x, y), Black) << point;
    // The outline reaches 5 columns across and 4 rows up and down, and is round.
    for (const Pixel& reach :
         {Pixel{x - ReachX, y}, Pixel{x + ReachX, y}, Pixel{x, y - ReachY}, Pixel{x, y + ReachY}}) {
      EXPECT_EQ(getPixel(reach.first, reach.second), Yellow) << point;
    }
    // Two opposite corners are enough, since the mirror checks below carry the result to the other
    // two.
    for (const Pixel& corner : {Pixel{x - ReachX, y - ReachY}, Pixel{x + ReachX, y + ReachY}}) {
      EXPECT_EQ(getPixel(corner.first, corner.second), Black) << point;
    }
    // A segment enters the box just at an outermost outline pixel, which is yellow anyway, so the
    // picture stays symmetric whichever sides have segments.
    for (int dy = -ReachY; dy <= ReachY; ++dy) {
      for (int dx = -ReachX; dx <= ReachX; ++dx) {
        EXPECT_EQ(getPixel(x + dx, y + dy), getPixel(x - dx, y + dy)) << point;
        EXPECT_EQ(getPixel(x + dx, y + dy), getPixel(x + dx, y - dy)) << point;
      }
    }
  }
  // Nothing of the board reaches the status bar: the lowest circles end on row 179.
  for (int y = 180; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      EXPECT_EQ(getPixel(x, y), Black) << x << "," << y;
    }
  }
  // Point 3 has its centre at (70, 175), and its outline reaches four rows further down.
  EXPECT_EQ(getPixel(70, 179), Yellow);
  test::expectSnapshot("empty_board", framebuffer());
}

TEST_F(BoardDisplay, EverySegmentJoinsAnAdjacentPairAndNoOther) {
  // Between the centres of two points on one row or column, the middle pixel is on a segment
  // exactly when the points are adjacent; the inner ring has no cross segments of its own.
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    for (int b = a + 1; b <= LastPoint; ++b) {
      const bool aligned = pointX(a) == pointX(b) || pointY(a) == pointY(b);
      const int midX = (pointX(a) + pointX(b)) / 2;
      const int midY = (pointY(a) + pointY(b)) / 2;
      bool pointBetween = false;
      for (int c = FirstPoint; c <= LastPoint; ++c) {
        const bool onX = pointX(c) == pointX(a) && pointX(c) == pointX(b);
        const bool onY = pointY(c) == pointY(a) && pointY(c) == pointY(b);
        // The product is negative when c lies strictly between a and b, and zero when c is one of
        // them. For 1 and 3, point 2 gives 75 * -75, so that pair is skipped.
        const bool between = (onX && (pointY(c) - pointY(a)) * (pointY(c) - pointY(b)) < 0) ||
                             (onY && (pointX(c) - pointX(a)) * (pointX(c) - pointX(b)) < 0);
        pointBetween = pointBetween || between;
      }
      if (aligned && !pointBetween) {
        EXPECT_EQ(getPixel(midX, midY) == Yellow, adjacent(a, b)) << a << " and " << b;
      }
    }
  }
}

TEST_F(BoardDisplay, PaintingAPointChangesOnlyItsCircle) {
  // A copy, so later painting can't change the reference picture.
  const Framebuffer empty = framebuffer();
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    for (const int colour : {1, 2}) {
      paintPoint(point, colour);
      int inside = 0;
      for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
        const int x = i % ScreenWidth;
        const int y = i / ScreenWidth;
        const auto index = static_cast<std::size_t>(i);
        if (framebuffer()[index] != empty[index]) {
          // Strictly less: a stone may cover 4 columns and 3 rows each way, which leaves the
          // outermost outline pixels alone.
          EXPECT_LT(std::abs(x - pointX(point)), ReachX) << point;
          EXPECT_LT(std::abs(y - pointY(point)), ReachY) << point;
          EXPECT_EQ(framebuffer()[index], colour);
          ++inside;
        }
      }
      // Without a lower bound, a paintPoint that drew nothing would pass the loop above.
      EXPECT_GT(inside, 20) << point;
      // Colour 0 must bring back the empty circle exactly; the next round also relies on it, as it
      // compares with the same empty picture.
      paintPoint(point, 0);
      EXPECT_TRUE(framebuffer() == empty) << "point " << point << " not restored";
    }
  }
  paintPoint(1, 1);
  paintPoint(10, 2);
  paintPoint(20, 1);
  showStatus("Hram . . .");
  test::expectSnapshot("three_stones", framebuffer());
}

TEST_F(BoardDisplay, StatusTextReplacesTheWholeBar) {
  showStatus("Stlac lubovolny klaves na zacatie hry !");
  const Framebuffer board = framebuffer();
  // A short text after a long one must look the same as the short text after a reset, or remains
  // of the long one are showing.
  showStatus("Hram . . .");
  const Framebuffer shorterAfterLonger = framebuffer();
  resetBoard(board_);
  showStatus("Hram . . .");
  EXPECT_TRUE(framebuffer() == shorterAfterLonger);
  for (int y = 191; y < ScreenHeight; ++y) {
    // The text starts at x = 8 and its 10 characters take 8 columns each, so the bar is plain from
    // x = 88 on.
    for (int x = 8 + 8 * 10; x < ScreenWidth; ++x) {
      EXPECT_EQ(getPixel(x, y), Yellow) << x << "," << y;
    }
  }
  // The 39 characters of the longest text end at the right edge of the screen.
  for (int row = 0; row < GlyphSize; ++row) {
    for (int column = 0; column < GlyphSize; ++column) {
      // The highest bit of a glyph row is its leftmost pixel. The last of 39 characters starts at
      // 8 + 38 * 8 = 312.
      const bool set = (glyph('!')[static_cast<std::size_t>(row)] & (0x80U >> column)) != 0;
      const auto index = static_cast<std::size_t>((192 + row) * ScreenWidth + 312 + column);
      EXPECT_EQ(board[index], set ? Black : Yellow) << row << "," << column;
    }
  }
  for (int x = 0; x < ScreenWidth; ++x) {
    EXPECT_EQ(board[static_cast<std::size_t>(191 * ScreenWidth + x)], Yellow) << x;
  }
}

TEST_F(BoardDisplay, WithDrawingOffNothingIsDrawnAndTheBoardStillResets) {
  const Framebuffer drawn = framebuffer();
  setDrawing(false);
  board_[3] = 1;
  resetBoard(board_);
  paintPoint(5, 1);
  showStatus("Hram . . .");
  // Switched back on before the checks, because the fixture doesn't do it and later tests need to
  // draw.
  setDrawing(true);
  EXPECT_TRUE(framebuffer() == drawn);
  EXPECT_TRUE(graphicsTexts().empty());
  EXPECT_EQ(board_, Board{});
}

}  // namespace
}  // namespace mill
