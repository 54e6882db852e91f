/*
 * Runs one sequential test per pairing when the plan asks for them, feeds each the matches of its
 * two teams, and words their standing for display. undecided_ starts at the number of tests and
 * drops by one with each verdict; without sprt in the plan both are empty or zero.
 */
#include "arena/run_tests.h"

#include <cstdio>

#include "arena/statistics.h"

namespace mill::arena {

RunTests::RunTests(const RunPlan& plan) {
  if (plan.sprt) {
    for (const Pairing& pairing : pairings(plan)) {
      tests_.push_back({pairing.first, pairing.second, Sprt(*plan.sprt), 0});
    }
  }
  undecided_ = tests_.size();
}

void RunTests::add(const std::array<GameRecord, GamesPerMatch>& games) {
  for (PairingTest& test : tests_) {
    // decidedAfter doubles as the flag: once it is set, further matches are ignored and the
    // verdict stands.
    if (test.first == games[0].first && test.second == games[0].second && test.decidedAfter == 0) {
      test.sprt.addPair(firstSideHalfPoints(games[0], games[1]));
      if (test.sprt.verdict() != SprtVerdict::Undecided) {
        test.decidedAfter = test.sprt.matches();
        --undecided_;
      }
    }
  }
}

// Needs at least one test, as the bounds are read from the first. A single undecided test gives,
// say, "LLR (-2.94..+2.94) +1.20".
std::string RunTests::progress() const {
  char text[64];
  const SprtBounds& bounds = tests_.front().sprt.bounds();
  std::snprintf(text, sizeof text, "LLR (%+.2f..%+.2f)", bounds.lower, bounds.upper);
  std::string note = text;
  for (const PairingTest& test : tests_) {
    if (tests_.size() > 1) {
      // The opponent, by number and name: "5 team5:".
      const std::string_view name = teamName(test.second);
      note += ' ' + std::to_string(test.second);
      if (!name.empty()) {
        note += ' ';
        note += name;
      }
      note += ':';
    }
    if (test.decidedAfter != 0) {
      note += ' ';
      note += verdictName(test.sprt.verdict());
    } else {
      std::snprintf(text, sizeof text, " %+.2f", test.sprt.llr());
      note += text;
    }
  }
  return note;
}

}  // namespace mill::arena
