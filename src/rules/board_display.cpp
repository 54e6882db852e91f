/*
 * Draws the board and shows its stones by filling circles. resetBoard draws the rings in yellow,
 * and paintPoint later fills one circle at a time, so the rings must be on the screen first. Ring
 * positions are computed here from the centre and the steps, and must agree with the tables behind
 * pointX and pointY, where each fill starts.
 */
#include "rules/board_display.h"

#include <array>

#include "platform/graphics.h"

namespace mill {

namespace {

constexpr int CentreX = 160;
constexpr int CentreY = 100;
constexpr int RingStepX = 30;
constexpr int RingStepY = 25;
constexpr int PointRadius = 5;
// How far a segment stops short of a point's centre: the circle's reach across and down.
constexpr int ReachX = 5;
constexpr int ReachY = 4;
constexpr int StatusTop = 191;
constexpr int StatusTextX = 8;
constexpr int StatusTextY = 192;

}  // namespace

void resetBoard(Board& board) {
  // Emptied before the drawing check, so a headless game also starts with no stones.
  board = Board{};
  if (!drawing()) {
    return;
  }
  clearGraphics();
  setColour(Yellow);
  drawRing(1);
  drawRing(2);
  drawRing(3);
}

void drawRing(int r) {
  // For r = 3, a is 90 and e is 75: the left corners lie at x 70 and the top ones at y 25, as in
  // PointXs and PointYs.
  const int a = RingStepX * r;
  const int e = RingStepY * r;
  circle(CentreX - a, CentreY, PointRadius);
  circle(CentreX + a, CentreY, PointRadius);
  circle(CentreX - a, CentreY - e, PointRadius);
  circle(CentreX + a, CentreY - e, PointRadius);
  circle(CentreX - a, CentreY + e, PointRadius);
  circle(CentreX + a, CentreY + e, PointRadius);
  circle(CentreX, CentreY + e, PointRadius);
  circle(CentreX, CentreY - e, PointRadius);

  line(CentreX - a + ReachX, CentreY - e, CentreX - ReachX, CentreY - e);
  line(CentreX + ReachX, CentreY - e, CentreX + a - ReachX, CentreY - e);
  line(CentreX - a + ReachX, CentreY + e, CentreX - ReachX, CentreY + e);
  line(CentreX + ReachX, CentreY + e, CentreX + a - ReachX, CentreY + e);
  line(CentreX - a, CentreY - e + ReachY, CentreX - a, CentreY - ReachY);
  line(CentreX - a, CentreY + ReachY, CentreX - a, CentreY + e - ReachY);
  line(CentreX + a, CentreY - e + ReachY, CentreX + a, CentreY - ReachY);
  line(CentreX + a, CentreY + ReachY, CentreX + a, CentreY + e - ReachY);

  if (r > 1) {
    // Cross segments inward to the midpoints of the next ring; the inner ring has none.
    line(CentreX - a + ReachX, CentreY, CentreX - a + RingStepX - ReachX, CentreY);
    line(CentreX + a - ReachX, CentreY, CentreX + a - RingStepX + ReachX, CentreY);
    line(CentreX, CentreY - e + ReachY, CentreX, CentreY - e + RingStepY - ReachY);
    line(CentreX, CentreY + e - ReachY, CentreX, CentreY + e - RingStepY + ReachY);
  }
}

void paintPoint(int point, int colour) {
  if (!drawing()) {
    return;
  }
  setColour(Yellow);
  setFillColour(colour);
  // The fill stops at yellow, so it needs a closed outline and segments that end at the circle
  // instead of crossing it.
  floodFill(pointX(point), pointY(point), Yellow);
}

void showStatus(std::string_view text) {
  if (!drawing()) {
    return;
  }
  setFillColour(Yellow);
  // The bar covers the old text before the new one is written.
  bar(0, StatusTop, ScreenWidth - 1, ScreenHeight - 1);
  setColour(Black);
  outText(StatusTextX, StatusTextY, text);
}

}  // namespace mill
