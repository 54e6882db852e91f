// Whole-screen checks: a picture is compared by its hash with the one kept in
// tests/snapshots/<name>.hash, and the expected picture itself is kept beside it as
// <name>.png. On a mismatch the test fails with both hashes and writes the actual picture as
// <name>.actual.png beside the test program, naming both files. UPDATE_SNAPSHOTS=1 writes
// the new hash and picture instead, for a change of picture made on purpose.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics.h"

namespace mill::test {

void expectSnapshot(const std::string& name, const Framebuffer& pixels);

}  // namespace mill::test
