/*
 * Compares a picture's hash with the text in its snapshot file, or rewrites hash and picture when
 * the environment asks for it. On a mismatch it writes the actual picture and records a test
 * failure without stopping the test.
 */
#include "support/snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frontends/png.h"

namespace mill::test {

namespace {

std::uint64_t pictureHash(const Framebuffer& pixels) {
  // FNV-1a over the palette indices.
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const std::uint8_t pixel : pixels) {
    // The product wraps modulo 2^64. Each step feeds on the last, so the order of the pixels
    // counts as well as their values.
    hash = (hash ^ pixel) * 0x100000001B3ULL;
  }
  return hash;
}

}  // namespace

void expectSnapshot(const std::string& name, const Framebuffer& pixels) {
  const std::string stem = std::string(MILL_SNAPSHOT_DIR) + "/" + name;
  const std::string path = stem + ".hash";
  const std::string expectedPng = stem + ".png";
  std::stringstream actual;
  actual << std::hex << pictureHash(pixels);
  const char* update = std::getenv("UPDATE_SNAPSHOTS");
  // Any value other than exactly 1 leaves the comparison on.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path) << actual.str() << "\n";
    writePng(expectedPng, pixels);
    return;
  }
  std::string expected;
  // A missing file leaves `expected` empty, which never equals a hash of at least one hex digit.
  std::ifstream(path) >> expected;
  if (expected != actual.str()) {
    const std::string png = name + ".actual.png";
    writePng(png, pixels);
    ADD_FAILURE() << "picture '" << name << "' has hash " << actual.str() << ", expected "
                  << (expected.empty() ? "(no snapshot)" : expected) << "; expected picture "
                  << expectedPng << ", actual picture " << png
                  << " (UPDATE_SNAPSHOTS=1 accepts it)";
  }
}

}  // namespace mill::test
