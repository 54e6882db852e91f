// Whole-screen checks: a picture is compared by its hash with the one kept in
// tests/snapshots/<name>.hash. On a mismatch the test fails with the actual hash and writes
// the actual picture as <name>.actual.png beside the test program. UPDATE_SNAPSHOTS=1 writes
// the new hash instead, for a change of picture made on purpose.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics.h"

namespace mill::testing {

void expectSnapshot(const std::string& name, const Framebuffer& pixels);

}  // namespace mill::testing
