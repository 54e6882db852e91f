// The four-colour 320 x 200 graphics screen: one framebuffer of palette indices and the
// drawing operations on it. Every primitive goes through one pixel function that honours
// the write mode. Front ends present the framebuffer; they never draw into it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mill {

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;

// Palette 0 of the four-colour mode.
enum Colour : std::uint8_t { Black = 0, LightGreen = 1, LightRed = 2, Yellow = 3 };

enum class WriteMode : std::uint8_t { Copy, Xor };

using Framebuffer = std::array<std::uint8_t, ScreenWidth * ScreenHeight>;

// Opening enters graphics mode with a cleared screen, colour 3, solid fill colour 3 and
// copy mode; closing goes back to the text screen.
void openGraphics();
void closeGraphics();
bool graphicsOpen();

// Whether anybody sees the screens: on by default. A program that never shows them (the
// headless arena's workers) turns drawing off once, and then the board display and the
// console do no work at all: no drawing, no text, nothing formatted. The primitives below
// draw whenever they are called; it is their callers that ask. Colours, write mode and the
// open screen are kept either way, and the screens keep what they showed.
void setDrawing(bool on);
inline bool drawing();

// Drawing off for as long as it lives, then as it was: judging moves that nobody sees.
class DrawingPaused {
 public:
  DrawingPaused() : was_(drawing()) { setDrawing(false); }
  DrawingPaused(const DrawingPaused&) = delete;
  DrawingPaused& operator=(const DrawingPaused&) = delete;
  ~DrawingPaused() { setDrawing(was_); }

 private:
  bool was_;
};

void clearGraphics();
void setColour(int colour);
void setFillColour(int colour);
void setWriteMode(WriteMode mode);

// Circle of the given radius, corrected for the 5 : 6 pixel aspect of the mode: it reaches
// `radius` columns to either side and 5/6 of that, rounded, rows above and below.
void circle(int x, int y, int radius);
void line(int x1, int y1, int x2, int y2);
// Filled rectangle in the fill colour, both corners included, no outline.
void bar(int left, int top, int right, int bottom);
// Fills the 4-connected region around (x, y) that does not hold `border` with the fill colour.
void floodFill(int x, int y, int border);
// Text in the 8 x 8 font, top-left corner at (x, y); only the glyphs' set pixels are drawn.
void outText(int x, int y, std::string_view text);

// A text drawn with outText whose glyphs are still on the screen, so that a front end can
// show it as real characters. Clearing or opening the screen retires every text, a bar
// over any part of one retires that one; other drawing over a text does not.
struct GraphicsText {
  int x;
  int y;
  int colour;
  std::string text;
};
const std::vector<GraphicsText>& graphicsTexts();

void putPixel(int x, int y, int colour);
int getPixel(int x, int y);

const Framebuffer& framebuffer();
// For tests and snapshots: replace the whole picture.
void loadFramebuffer(const Framebuffer& pixels);

// The thread's drawing switch, read inline on every move of a headless game.
namespace graphics_switch {
extern constinit thread_local bool drawingOn;
}  // namespace graphics_switch

inline bool drawing() {
  return graphics_switch::drawingOn;
}

}  // namespace mill
