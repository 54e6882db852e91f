// Computing the tables: retrograde analysis of the sliding phase level by level, then the
// placing phase move by move from the last placement down to the first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "solver/solution.h"

namespace mill::solver {

// What the solver is doing, for a progress display in another thread.
class Progress {
 public:
  virtual ~Progress() = default;
  // A new stage: its phase, its step among the phase's steps, the items it goes through and
  // what they are.
  virtual void stage(std::string_view phase, int step, int steps, std::uint64_t items,
                     std::string_view what) = 0;
  // For a phase whose steps differ much in size, told after stage(): the part of the whole
  // phase done before this stage and the part this stage makes up, each 0 to 1. Without it
  // every step of the phase counts alike.
  virtual void share(double /*before*/, double /*part*/) {}
  void advance(std::uint64_t items = 1) { done_.fetch_add(items, std::memory_order_relaxed); }
  std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
  void restart() { done_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> done_{0};
};

// Wins, losses and draws among a set of positions.
struct Counts {
  std::uint64_t wins = 0;
  std::uint64_t losses = 0;
  std::uint64_t draws = 0;
  std::uint64_t total() const { return wins + losses + draws; }
  void add(Value value, std::uint64_t weight = 1);
};

struct SlidingCounts {
  Counts classes;  // one position per class of symmetric positions
  Counts all;      // every position
};
struct PlacingCounts {
  int moveNo;
  Counts stored;  // the stored positions, one per class
};

// Solves the variant; `progress` may be null.
std::unique_ptr<Solution> solve(const Variant& variant, Progress* progress);

SlidingCounts countSliding(const Solution& solution);
std::vector<PlacingCounts> countPlacing(const Solution& solution);

// One stored value that its successors contradict, or an entry that is not where it belongs.
struct Disagreement {
  int moveNo;
  Mask own;
  Mask opp;
  Value stored;
  Value fromSuccessors;
  std::string problem = {};  // what is wrong with the entry itself, if anything
};
struct VerifyReport {
  // What is wrong with the sets or the numbering of positions, if anything; then no value
  // is checked, since no lookup can be trusted.
  std::string indexProblem;
  std::uint64_t checked = 0;
  std::uint64_t disagreements = 0;
  std::vector<Disagreement> first;  // the first few
};
// Checks the sets and the numbering of positions the tables came with, then recomputes every
// stored value from the values of its successors.
VerifyReport verify(const Solution& solution, Progress* progress);

}  // namespace mill::solver
