// Tests that write records or summaries outside a run: the records name the teams as a run
// of the built-in roster does. Including this header gives every test of the program those
// names.
#pragma once

#include <gtest/gtest.h>

#include "host/roster.h"

namespace mill::test {

class BuiltInNames : public testing::Environment {
 public:
  void SetUp() override { nameTeamsOf(builtInRoster()); }
};

inline testing::Environment* const builtInNamesGiven =
    testing::AddGlobalTestEnvironment(new BuiltInNames);

}  // namespace mill::test
