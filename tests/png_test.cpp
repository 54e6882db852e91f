/*
 * Sends a painted screen through a PNG file and back, and checks that paths which cannot be read
 * or written report failure.
 */
#include "frontends/png.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rules/board_display.h"
#include "platform/graphics.h"

namespace mill {
namespace {

TEST(Png, APictureComesBackAsItWasWritten) {
  Board board;
  resetBoard(board);
  paintPoint(1, 1);
  paintPoint(24, 2);
  showStatus("Hram . . .");
  const Framebuffer drawn = framebuffer();
  const std::string path = "png_test_board.png";
  ASSERT_TRUE(writePng(path, drawn));
  const std::optional<Framebuffer> read = readPng(path);
  // Reading an empty optional below would be undefined, so the test stops here.
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(*read == drawn);

  // Cleared first, so that the match below can only come from loading.
  clearGraphics();
  loadFramebuffer(*read);
  EXPECT_TRUE(framebuffer() == drawn);
  std::filesystem::remove(path);
}

TEST(Png, WhatIsNotAPictureOfTheScreenIsRefused) {
  EXPECT_FALSE(readPng("no_such_picture.png").has_value());
  EXPECT_FALSE(writePng("no_such_folder/picture.png", framebuffer()));
}

}  // namespace
}  // namespace mill
