// The sequential tests of a run with --sprt, one per pairing, fed the run's matches in
// order: the run that plays them, a resumed run reading its records back, and a merge of
// its records all reach the same verdicts after the same matches.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "arena/records.h"
#include "arena/schedule.h"
#include "arena/sprt.h"

namespace mill::arena {

class RunTests {
 public:
  // No tests: a run without --sprt.
  RunTests() = default;
  explicit RunTests(const RunPlan& plan);

  bool any() const { return !tests_.empty(); }
  // Every test has its verdict.
  bool decided() const { return any() && undecided_ == 0; }

  // The next match of the run; a pairing that has its verdict takes no further matches.
  void add(const std::array<GameRecord, GamesPerMatch>& games);

  // For the progress line: the bounds, then each test's LLR or, once it has one, its
  // verdict.
  std::string progress() const;

  const std::vector<PairingTest>& results() const { return tests_; }

 private:
  std::vector<PairingTest> tests_;
  std::size_t undecided_ = 0;
};

}  // namespace mill::arena
