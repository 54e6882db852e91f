/*
 * Carries each match through two stages: admit feeds it to its pairing's test and fixes the
 * verdict, keep later counts it by score. Matches must be kept in the order they were admitted,
 * because a test counts as caught up when the two totals agree. Each stage has its own counter of
 * undecided tests, and the reports follow the kept stage.
 */
#include "arena/stats/run_tests.h"

#include <cstdio>

#include "arena/stats/statistics.h"

namespace mill::arena {

namespace {

// Order matters: scores are the first team's, so a pairing with the teams swapped does not match.
bool ofTest(const PairingTest& test, const std::array<GameRecord, GamesPerMatch>& games) {
  return test.first == games[0].first && test.second == games[0].second;
}

}  // namespace

RunTests::RunTests(const RunPlan& plan) {
  if (plan.sprt) {
    for (const Pairing& pairing : pairings(plan)) {
      tests_.push_back({{pairing.first, pairing.second, Sprt(*plan.sprt), 0}});
    }
  }
  takenUndecided_ = tests_.size();
  keptUndecided_ = tests_.size();
}

bool RunTests::admit(const std::array<GameRecord, GamesPerMatch>& games) {
  // Without tests the counter is 0 too, so any() is what lets such a run take every match.
  if (any() && takenUndecided_ == 0) {
    return false;
  }
  for (Test& test : tests_) {
    PairingTest& taken = test.taken;
    // A decided pairing's test stays frozen at its verdict, though its further matches still
    // return true while another test is open.
    if (ofTest(taken, games) && taken.decidedAfter == 0) {
      taken.sprt.addPair(firstSideHalfPoints(games[0], games[1]));
      if (taken.sprt.verdict() != SprtVerdict::Undecided) {
        taken.decidedAfter = taken.sprt.matches();
        --takenUndecided_;
      }
    }
  }
  return true;
}

void RunTests::keep(const std::array<GameRecord, GamesPerMatch>& games) {
  for (Test& test : tests_) {
    // Once a decided test has caught up, this guard skips later matches, so the counter below
    // drops once per test.
    if (ofTest(test.taken, games) && !test.keptAll()) {
      ++test.kept.at(static_cast<std::size_t>(firstSideHalfPoints(games[0], games[1])));
      ++test.keptMatches;
      if (test.decidedOnKept()) {
        --keptUndecided_;
      }
    }
  }
}

void RunTests::add(const std::array<GameRecord, GamesPerMatch>& games) {
  if (admit(games)) {
    keep(games);
  }
}

PairingTest RunTests::keptTest(const Test& test) const {
  if (test.keptAll()) {
    return test.taken;
  }
  // Short of the matches taken, so short of any verdict.
  return {test.taken.first, test.taken.second, Sprt(test.taken.sprt.settings(), test.kept), 0};
}

std::string RunTests::progress() const {
  char text[64];
  // Needs at least one test, so check any() first; all tests share the plan's settings and hence
  // these bounds.
  const SprtBounds& bounds = tests_.front().taken.sprt.bounds();
  std::snprintf(text, sizeof text, "LLR (%+.2f..%+.2f)", bounds.lower, bounds.upper);
  std::string note = text;
  for (const Test& test : tests_) {
    if (tests_.size() > 1) {
      // The opponent, by number and name: "5 team5:".
      const std::string_view name = teamName(test.taken.second);
      note += ' ' + std::to_string(test.taken.second);
      if (!name.empty()) {
        note += ' ';
        note += name;
      }
      note += ':';
    }
    if (test.decidedOnKept()) {
      note += ' ';
      note += verdictName(test.taken.sprt.verdict());
    } else {
      std::snprintf(text, sizeof text, " %+.2f", keptTest(test).sprt.llr());
      note += text;
    }
  }
  return note;
}

std::vector<PairingTest> RunTests::results() const {
  std::vector<PairingTest> results;
  results.reserve(tests_.size());
  for (const Test& test : tests_) {
    results.push_back(keptTest(test));
  }
  return results;
}

}  // namespace mill::arena
