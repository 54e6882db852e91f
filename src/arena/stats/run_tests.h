// The sequential tests of a run with --sprt, one per pairing, fed the run's matches in
// order: the run that plays them, a resumed run reading its records back, and a merge of
// its records all reach the same verdicts after the same matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arena/plan/schedule.h"
#include "arena/stats/sprt.h"
#include "records/game_record.h"

namespace mill::arena {

class RunTests {
 public:
  // No tests: a run without --sprt.
  RunTests() = default;
  explicit RunTests(const RunPlan& plan);

  bool any() const { return !tests_.empty(); }
  // Every test has its verdict on the matches kept.
  bool decided() const { return any() && keptUndecided_ == 0; }

  // The next match of the run as it goes out to the files: false, and the match is not
  // taken, once every test has its verdict on the matches taken before it. A pairing that
  // has its verdict takes no further matches. Each match taken is solved here, once.
  bool admit(const std::array<GameRecord, GamesPerMatch>& games);
  // The next of the matches taken that reached the files whole: the results are those of
  // the matches kept.
  void keep(const std::array<GameRecord, GamesPerMatch>& games);
  // A match already in the files (a resumed run's, a records file's): taken and kept.
  void add(const std::array<GameRecord, GamesPerMatch>& games);

  // For the progress line: the bounds, then each test's LLR or, once it has one, its
  // verdict, on the matches kept.
  std::string progress() const;

  // The tests on the matches kept.
  std::vector<PairingTest> results() const;

 private:
  struct Test {
    // The test on the matches taken.
    PairingTest taken;
    // The matches kept of those it counted, by score: the first ones, as the files keep
    // the matches in order.
    PairCounts kept{};
    std::uint64_t keptMatches = 0;

    bool keptAll() const { return keptMatches == taken.sprt.matches(); }
    bool decidedOnKept() const { return taken.decidedAfter != 0 && keptAll(); }
  };

  // The test of the matches kept; solved again only when they are fewer than those taken.
  PairingTest keptTest(const Test& test) const;

  std::vector<Test> tests_;
  std::size_t takenUndecided_ = 0;
  std::size_t keptUndecided_ = 0;
};

}  // namespace mill::arena
