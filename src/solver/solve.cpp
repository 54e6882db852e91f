/*
 * Fills the value tables of the game and checks them against the rules. solve first decides the
 * sliding phase backwards from the positions that end at once, level by level, then each placing
 * move from the last to the first, because a placing value is the best of the values one move
 * later, read through the same Solution. Threads divide the work by own stone set; while decided
 * positions are followed back, the shared values and counters are updated atomically. verify
 * recomputes each stored value from its successors, once the sets and the numbering have been
 * rebuilt and found equal.
 */
#include "solver/solve.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>
#include <stdexcept>

#include "solver/parallel.h"

namespace mill::solver {

namespace {

Mask bitAt(int bit) {
  return Mask{1} << bit;
}

// Counts the symmetries that leave the pair unchanged. A stabiliser of 1 has only the identity's
// bit, so no opponent's set can add another and canonicalPair is skipped.
int fixedByOf(const CanonicalSets& sets, int owner, Mask opp) {
  if (sets.stabiliser(owner) == 1) {
    return 1;
  }
  return canonicalPair(sets, sets.set(owner), opp).fixedBy;
}

// What a sliding-phase position is at once: won by a slide that closes a mill, lost for want
// of any slide, or neither, with the number of slides.
struct Immediate {
  bool wins = false;
  int slides = 0;
};
Immediate immediate(const Geometry& g, Mask own, Mask opp) {
  const Mask empty = AllPoints & ~(own | opp);
  Immediate result;
  eachBit(own, [&](int from) {
    eachBit(g.neighbours[static_cast<std::size_t>(from)] & empty, [&](int to) {
      ++result.slides;
      // The mask is the own set after the slide. Once a mill is found the test is skipped, but the
      // slides go on being counted.
      result.wins = result.wins || g.millThrough(own ^ bitAt(from) ^ bitAt(to), to);
    });
  });
  return result;
}

// Every position from which the last move (the opponent's slide) led here, numbered, with
// the number of symmetries that fix it.
template <typename Visit>
void eachPredecessor(const Geometry& g, const CanonicalSets& sets, const PairIndex& index, Mask own,
                     Mask opp, Visit&& visit) {
  const Mask empty = AllPoints & ~(own | opp);
  eachBit(opp, [&](int to) {
    eachBit(g.neighbours[static_cast<std::size_t>(to)] & empty, [&](int from) {
      // The roles swap: before its slide the opponent was the side to move, so its earlier set
      // goes in as the own set and `own` as the other side's.
      const CanonicalPair pair = canonicalPair(sets, opp ^ bitAt(to) ^ bitAt(from), own);
      // A negative index marks an earlier set that is not among the numbered ones, so there is no
      // entry to update.
      if (pair.ownIndex >= 0) {
        visit(index.number(pair.ownIndex, pair.opp), pair.fixedBy);
      }
    });
  });
}

struct Frontier {
  Mask own;
  Mask opp;
  int fixedBy;
};

// A run of one thread's frontier, small enough to share the work out evenly and to show
// progress as it goes.
struct FrontierSpan {
  const Frontier* first;
  std::size_t count;
};
std::vector<FrontierSpan> spansOf(const std::vector<std::vector<Frontier>>& lists) {
  constexpr std::size_t Length = 4096;
  std::vector<FrontierSpan> spans;
  for (const std::vector<Frontier>& list : lists) {
    // A list of 10000 positions gives runs of 4096, 4096 and 1808, an empty list none. The runs
    // point into the lists, which must stay unchanged while the runs are in use.
    for (std::size_t at = 0; at < list.size(); at += Length) {
      spans.push_back({list.data() + at, std::min(Length, list.size() - at)});
    }
  }
  return spans;
}

// Level n holds the positions decided in n plies. Each round collects those of the current level,
// marks undecided predecessors of the lost ones as won one ply later, and takes slides off the
// counters of the predecessors of the won ones; a counter at zero means a loss one ply later.
// Because the levels rise, the first value written is the soonest win or the longest resistance.
void solveSliding(Solution& solution, Progress* progress) {
  const Variant& variant = solution.variant();
  const Geometry& g = geometry();
  const CanonicalSets& sets = solution.sets(variant.stones);
  const PairIndex& index = solution.slidingIndex();
  const auto owners = static_cast<std::size_t>(sets.count());
  // For 9 stones and 80 moves this is 80 - 18 = 62, so the loop below runs from level 1 to 61 and
  // its last values are 62 plies.
  const int levels = variant.slidingMoves();
  // Zero is the code of a draw and also means undecided here, so what no level reaches is left as
  // a draw without a further pass.
  auto values = std::make_shared<std::vector<std::uint8_t>>(index.size(), 0);
  // Slides not yet known to lose, 16 for each slide: a slide into a class of positions with
  // more symmetries than the mover's counts in parts.
  std::vector<std::uint16_t> counters(index.size(), 0);
  const std::uint8_t winNow = encodeValue({Outcome::Win, 1});
  const std::uint8_t foulNow = encodeValue({Outcome::Loss, 1});

  // The phase's work goes mostly into following decided positions back, so its progress is
  // told as the part of all positions followed back.
  const auto all = static_cast<double>(std::max<std::uint64_t>(index.size(), 1));
  std::uint64_t followed = 0;
  if (progress != nullptr) {
    progress->stage("sliding", 1, levels, index.size(), "positions set up");
    progress->share(0, 0);
  }
  // Each number belongs to one own set and each own set to one call, so plain writes are enough
  // here.
  parallelFor(owners, 16, [&](std::size_t owner, unsigned) {
    const Mask own = sets.set(static_cast<int>(owner));
    index.forEach(static_cast<int>(owner), [&](std::uint32_t number, Mask opp) {
      const Immediate now = immediate(g, own, opp);
      // The win is tested first: a position with a closing slide is won whatever its other slides
      // do, and its counter stays unused.
      if (now.wins) {
        (*values)[number] = winNow;
      } else if (now.slides == 0) {
        (*values)[number] = foulNow;
      } else {
        counters[number] = static_cast<std::uint16_t>(SymmetryCount * now.slides);
      }
    });
    if (progress != nullptr) {
      progress->advance(index.end(static_cast<int>(owner)) - index.begin(static_cast<int>(owner)));
    }
  });

  const unsigned threads = threadCount();
  for (int level = 1; level < levels; ++level) {
    // At level 3 the codes looked for are 130 for the loss and 3 for the win; predecessors get 4
    // for a win or 131 for a loss.
    const std::uint8_t lossCode = encodeValue({Outcome::Loss, level});
    const std::uint8_t winCode = encodeValue({Outcome::Win, level});
    const std::uint8_t nextWin = encodeValue({Outcome::Win, level + 1});
    const std::uint8_t nextLoss = encodeValue({Outcome::Loss, level + 1});
    if (progress != nullptr) {
      progress->stage("sliding", level + 1, levels, index.size(), "positions scanned");
      progress->share(static_cast<double>(followed) / all, 0);
    }
    std::vector<std::vector<Frontier>> losses(threads);
    std::vector<std::vector<Frontier>> wins(threads);
    parallelFor(owners, 16, [&](std::size_t owner, unsigned thread) {
      const auto first = values->begin() + index.begin(static_cast<int>(owner));
      const auto last = values->begin() + index.end(static_cast<int>(owner));
      // A plain search of the bytes comes first, so that only own sets with a position of this
      // level are walked with their opponent's masks.
      if (std::find_if(first, last,
                       [&](std::uint8_t v) { return v == lossCode || v == winCode; }) != last) {
        const Mask own = sets.set(static_cast<int>(owner));
        index.forEach(static_cast<int>(owner), [&](std::uint32_t number, Mask opp) {
          const std::uint8_t v = (*values)[number];
          if (v == lossCode || v == winCode) {
            auto& list = v == lossCode ? losses[thread] : wins[thread];
            list.push_back({own, opp, fixedByOf(sets, static_cast<int>(owner), opp)});
          }
        });
      }
      if (progress != nullptr) {
        progress->advance(static_cast<std::uint64_t>(last - first));
      }
    });
    std::uint64_t decided = 0;
    for (unsigned t = 0; t < threads; ++t) {
      decided += losses[t].size() + wins[t].size();
    }
    if (progress != nullptr) {
      progress->stage("sliding", level + 1, levels, decided, "decided positions followed back");
      progress->share(static_cast<double>(followed) / all, static_cast<double>(decided) / all);
    }
    followed += decided;
    // A move into a lost position wins.
    const std::vector<FrontierSpan> lost = spansOf(losses);
    parallelFor(lost.size(), 1, [&](std::size_t span, unsigned) {
      for (const Frontier& position : std::span(lost[span].first, lost[span].count)) {
        eachPredecessor(g, sets, index, position.own, position.opp, [&](std::uint32_t number, int) {
          // A failed exchange overwrites `undecided` with the value it found, so each visit needs
          // its own zero. The exchange keeps a win from an earlier level, which is sooner; threads
          // that meet here at one level would write the same code.
          std::uint8_t undecided = 0;
          std::atomic_ref<std::uint8_t>((*values)[number])
              .compare_exchange_strong(undecided, nextWin, std::memory_order_relaxed);
        });
      }
      if (progress != nullptr) {
        progress->advance(lost[span].count);
      }
    });
    // A position whose every move leads to a won position is lost.
    const std::vector<FrontierSpan> won = spansOf(wins);
    // A slide into a lost position is not taken off any counter, so a position marked as won in
    // the pass above cannot reach zero here.
    parallelFor(won.size(), 1, [&](std::size_t span, unsigned) {
      for (const Frontier& position : std::span(won[span].first, won[span].count)) {
        eachPredecessor(
            g, sets, index, position.own, position.opp, [&](std::uint32_t number, int fixedBy) {
              std::atomic_ref<std::uint8_t> value((*values)[number]);
              if (value.load(std::memory_order_relaxed) != 0) {
                return;
              }
              // One visit stands for fixedBy / position.fixedBy slides from the predecessor. With
              // 1 and 2 it takes 8, and two visits make up one slide of 16; with 2 and 1 it takes
              // 32, for two slides that are images of each other. The division leaves no
              // remainder, since the number of symmetries fixing a position divides the number of
              // all symmetries.
              const auto share =
                  static_cast<std::uint16_t>(SymmetryCount * fixedBy / position.fixedBy);
              // fetch_sub returns the count before the subtraction, so it equals the share just
              // for the visit that brings the counter to zero, and one thread alone writes the
              // loss.
              if (std::atomic_ref<std::uint16_t>(counters[number])
                      .fetch_sub(share, std::memory_order_relaxed) == share) {
                std::uint8_t undecided = 0;
                value.compare_exchange_strong(undecided, nextLoss, std::memory_order_relaxed);
              }
            });
      }
      if (progress != nullptr) {
        progress->advance(won[span].count);
      }
    });
  }
  // The view is taken while `values` still points at the vector; moving the shared pointer leaves
  // the bytes where they are and hands over their ownership.
  const std::span<const std::uint8_t> table(*values);
  solution.setSliding(table, std::move(values));
}

// The value of a quiet placing position from its successors.
Value fromPlacements(const Solution& solution, Mask own, Mask opp, int moveNo) {
  // A loss in 0 plies ranks below any real value, since later losses are better, so the first
  // placement tried replaces it.
  Value best{Outcome::Loss, 0};
  eachBit(AllPoints & ~(own | opp), [&](int bit) {
    // After the placement the other side is to move, so its stones go in first, and a loss in 4
    // for it becomes a win in 5 here. What move moveNo + 1 needs must already be in the solution.
    const Value v = before(solution.value(opp, own | bitAt(bit), moveNo + 1));
    if (better(v, best)) {
      best = v;
    }
  });
  return best;
}

struct PlacingStore {
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint16_t> codes;
  std::vector<std::uint8_t> values;
};

// For each own set, builds the opponent's sets that leave the position quiet, keeps one of each
// class and values it from the next move. At move 16 the side to move has 7 stones and the other
// 8.
void solvePlacing(Solution& solution, int moveNo, int step, int steps, Progress* progress) {
  const Geometry& g = geometry();
  const int ownSize = ownStonesAt(moveNo);
  const int oppSize = oppStonesAt(moveNo);
  const CanonicalSets& sets = solution.sets(ownSize);
  const auto owners = static_cast<std::size_t>(sets.count());
  // Ranks run from 0 to the count less one, so exactly 65536 sets still fit.
  if (binomial(Points - ownSize, oppSize) > 0x10000) {
    throw std::length_error("placing codes do not fit 16 bits");
  }
  if (progress != nullptr) {
    progress->stage("placing", step, steps, owners, "own stone sets");
  }
  struct Entry {
    std::uint16_t code;
    std::uint8_t value;
  };
  // Each list is written by the one call that handles its own set; joining them in set order makes
  // the table the same however the threads ran.
  std::vector<std::vector<Entry>> entries(owners);
  parallelFor(owners, 4, [&](std::size_t owner, unsigned) {
    const Mask own = sets.set(static_cast<int>(owner));
    const std::uint16_t fixing = sets.stabiliser(static_cast<int>(owner));
    const Mask free = AllPoints & ~own;
    // The opponent must hold every point that would complete an own line.
    const Mask blocks = g.completions(own, free);
    // Negative when the opponent has too few stones to block every line: then no quiet position
    // exists and the own set gets an empty range.
    const int more = oppSize - std::popcount(blocks);
    if (more >= 0) {
      const Mask rest = free & ~blocks;
      const int restSize = std::popcount(rest);
      const std::uint32_t combinations = binomial(restSize, more);
      // Goes through the choices of `more` points as bit patterns: 2 out of 5 gives 10 of them,
      // starting at 00011.
      Mask compact = (Mask{1} << more) - 1;
      auto& list = entries[owner];
      for (std::uint32_t c = 0; c < combinations; ++c) {
        const Mask opp = blocks | deposit(compact, rest);
        compact = more == 0 ? compact : nextCombination(compact);
        const Mask empty = free & ~opp;
        if (g.hasMill(opp) || g.completions(opp, empty) != 0) {
          continue;
        }
        // Of the opponent's sets that the symmetries fixing the own set turn into one another, the
        // one with the smallest mask is stored. Symmetry 0 is the identity and is left out; an
        // image equal to the set does not rule it out.
        bool smallest = true;
        for (int s = 1; s < SymmetryCount && smallest; ++s) {
          smallest = (fixing >> s & 1U) == 0 || g.apply(s, opp) >= opp;
        }
        if (smallest) {
          list.push_back({static_cast<std::uint16_t>(rankWithin(opp, free)),
                          encodeValue(fromPlacements(solution, own, opp, moveNo))});
        }
      }
      std::sort(list.begin(), list.end(),
                [](const Entry& a, const Entry& b) { return a.code < b.code; });
    }
    if (progress != nullptr) {
      progress->advance();
    }
  });
  auto store = std::make_shared<PlacingStore>();
  store->offsets.reserve(owners + 1);
  for (const auto& list : entries) {
    // Lists of 2, 0 and 3 entries give the offsets 0, 2, 2 and 5; the closing one lets the last
    // set's range end like the others.
    store->offsets.push_back(static_cast<std::uint32_t>(store->codes.size()));
    for (const Entry& entry : list) {
      store->codes.push_back(entry.code);
      store->values.push_back(entry.value);
    }
  }
  store->offsets.push_back(static_cast<std::uint32_t>(store->codes.size()));
  // The spans point into the store's vectors, so the level is made after the last push_back, which
  // could have moved them. The store goes along as their owner.
  const PlacingLevel level{moveNo, ownSize, oppSize, store->offsets, store->codes, store->values};
  solution.addPlacing(level, std::move(store));
}

// Sums of per-thread counts.
struct ThreadCounts {
  explicit ThreadCounts(unsigned threads) : parts(threads) {}
  std::vector<SlidingCounts> parts;
  SlidingCounts sum() const {
    SlidingCounts total;
    for (const SlidingCounts& part : parts) {
      total.classes.wins += part.classes.wins;
      total.classes.losses += part.classes.losses;
      total.classes.draws += part.classes.draws;
      total.all.wins += part.all.wins;
      total.all.losses += part.all.losses;
      total.all.draws += part.all.draws;
    }
    return total;
  }
};

}  // namespace

void Counts::add(Value value, std::uint64_t weight) {
  switch (value.outcome) {
    case Outcome::Win:
      wins += weight;
      break;
    case Outcome::Loss:
      losses += weight;
      break;
    case Outcome::Draw:
      draws += weight;
      break;
  }
}

// The sliding table comes first, since the values of the placing phase rest on it. With 9 stones
// the loop runs from move 17 down to 1; the last placement, move 18, gets no table of its own.
std::unique_ptr<Solution> solve(const Variant& variant, Progress* progress) {
  auto solution = std::make_unique<Solution>(variant);
  solveSliding(*solution, progress);
  const int last = variant.placingMoves() - 1;
  for (int moveNo = last; moveNo >= 1; --moveNo) {
    solvePlacing(*solution, moveNo, last - moveNo + 1, last, progress);
  }
  return solution;
}

SlidingCounts countSliding(const Solution& solution) {
  const CanonicalSets& sets = solution.sets(solution.variant().stones);
  const PairIndex& index = solution.slidingIndex();
  const std::span<const std::uint8_t> values = solution.slidingValues();
  ThreadCounts counts(threadCount());
  parallelFor(static_cast<std::size_t>(sets.count()), 16, [&](std::size_t owner, unsigned thread) {
    SlidingCounts& mine = counts.parts[thread];
    index.forEach(static_cast<int>(owner), [&](std::uint32_t number, Mask opp) {
      if (number >= values.size()) {
        // Only a numbering at odds with its sets gets here; --verify finds it.
        throw std::logic_error("a position numbered beyond the sliding table");
      }
      const Value v = decodeValue(values[number]);
      mine.classes.add(v);
      // A class fixed by the identity alone stands for 16 positions, one fixed by two symmetries
      // for 8.
      mine.all.add(v, static_cast<std::uint64_t>(SymmetryCount /
                                                 fixedByOf(sets, static_cast<int>(owner), opp)));
    });
  });
  return counts.sum();
}

std::vector<PlacingCounts> countPlacing(const Solution& solution) {
  std::vector<PlacingCounts> counts;
  for (const PlacingLevel& level : solution.placing()) {
    PlacingCounts c{level.moveNo, {}};
    for (const std::uint8_t v : level.values) {
      c.stored.add(decodeValue(v));
    }
    counts.push_back(c);
  }
  std::sort(counts.begin(), counts.end(),
            [](const PlacingCounts& a, const PlacingCounts& b) { return a.moveNo < b.moveNo; });
  return counts;
}

namespace {

// Whether the sets and the numbering are the ones the board gives; a file could carry others.
std::string indexProblem(const Solution& solution) {
  const int stones = solution.variant().stones;
  for (int size = 0; size <= stones; ++size) {
    const CanonicalSets expected(size);
    const CanonicalSets& found = solution.sets(size);
    if (!std::ranges::equal(found.sets(), expected.sets()) ||
        !std::ranges::equal(found.stabilisers(), expected.stabilisers())) {
      return "the sets of " + std::to_string(size) +
             " stones are not the classes of the board's symmetries";
    }
  }
  // The sets were found equal above, so the expected numbering can be built on the solution's own.
  const PairIndex expected(solution.sets(stones), stones);
  const PairIndex& found = solution.slidingIndex();
  if (found.size() != expected.size() || !std::ranges::equal(found.prefix(), expected.prefix()) ||
      !std::ranges::equal(found.stabilisedWords(), expected.stabilisedWords())) {
    return "the positions of the sliding phase are numbered otherwise than their sets give";
  }
  return {};
}

}  // namespace

VerifyReport verify(const Solution& solution, Progress* progress) {
  VerifyReport report;
  report.indexProblem = indexProblem(solution);
  if (!report.indexProblem.empty()) {
    report.disagreements = 1;
    return report;
  }
  const Variant& variant = solution.variant();
  const Geometry& g = geometry();
  const CanonicalSets& sets = solution.sets(variant.stones);
  const PairIndex& index = solution.slidingIndex();
  const int firstSliding = variant.placingMoves() + 1;
  const std::span<const std::uint8_t> values = solution.slidingValues();
  constexpr std::size_t Examples = 10;
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> wrong{0};
  std::mutex examplesLock;
  auto disagree = [&](const Disagreement& d) {
    wrong.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard lock(examplesLock);
    if (report.first.size() < Examples) {
      report.first.push_back(d);
    }
  };
  const int steps = 1 + static_cast<int>(solution.placing().size());
  // Each step's part of the phase is its part of the stored values.
  double all = static_cast<double>(values.size());
  for (const PlacingLevel& level : solution.placing()) {
    all += static_cast<double>(level.values.size());
  }
  all = std::max(all, 1.0);
  double done = 0;
  if (progress != nullptr) {
    progress->stage("verify", 1, steps, static_cast<std::size_t>(sets.count()),
                    "own stone sets of the sliding phase");
    progress->share(0, static_cast<double>(values.size()) / all);
  }
  done += static_cast<double>(values.size()) / all;
  parallelFor(static_cast<std::size_t>(sets.count()), 16, [&](std::size_t owner, unsigned) {
    const Mask own = sets.set(static_cast<int>(owner));
    std::uint64_t here = 0;
    index.forEach(static_cast<int>(owner), [&](std::uint32_t number, Mask opp) {
      ++here;
      const Immediate now = immediate(g, own, opp);
      Value expected{Outcome::Loss, 1};
      if (now.wins) {
        expected = {Outcome::Win, 1};
      } else if (now.slides > 0) {
        expected = {Outcome::Loss, 0};
        const Mask empty = AllPoints & ~(own | opp);
        eachBit(own, [&](int from) {
          eachBit(g.neighbours[static_cast<std::size_t>(from)] & empty, [&](int to) {
            // In the game of 9 and 80 this looks up move 20, with 61 moves left. A successor
            // decided in 61 plies gives 62 here, the furthest the sliding table goes.
            const Value v =
                before(solution.value(opp, own ^ bitAt(from) ^ bitAt(to), firstSliding + 1));
            if (better(v, expected)) {
              expected = v;
            }
          });
        });
      }
      const Value stored = decodeValue(values[number]);
      if (stored != expected) {
        disagree({firstSliding, own, opp, stored, expected});
      }
    });
    checked.fetch_add(here, std::memory_order_relaxed);
    if (progress != nullptr) {
      progress->advance();
    }
  });
  int step = 1;
  for (const PlacingLevel& level : solution.placing()) {
    const CanonicalSets& ownSets = solution.sets(level.ownSize);
    if (progress != nullptr) {
      progress->stage("verify", ++step, steps, static_cast<std::size_t>(ownSets.count()),
                      "own stone sets of move " + std::to_string(level.moveNo));
      progress->share(done, static_cast<double>(level.values.size()) / all);
    }
    done += static_cast<double>(level.values.size()) / all;
    parallelFor(static_cast<std::size_t>(ownSets.count()), 16, [&](std::size_t owner, unsigned) {
      const Mask own = ownSets.set(static_cast<int>(owner));
      const Mask free = AllPoints & ~own;
      const std::uint32_t first = level.offsets[owner];
      const std::uint32_t last = level.offsets[owner + 1];
      const std::uint32_t codes = binomial(std::popcount(free), level.oppSize);
      const std::uint16_t fixing = ownSets.stabiliser(static_cast<int>(owner));
      for (std::uint32_t e = first; e < last; ++e) {
        const Value stored = decodeValue(level.values[e]);
        // Comes before unrankWithin, which needs a rank that exists. No opponent's set can be
        // named, so 0 is reported.
        if (level.codes[e] >= codes) {
          disagree({level.moveNo, own, 0, stored, stored, "a code beyond the sets there are"});
          continue;
        }
        const Mask opp = unrankWithin(level.codes[e], level.oppSize, free);
        // An equal code counts as out of order too. The value is still checked afterwards, so one
        // entry can be reported more than once.
        if (e > first && level.codes[e - 1] >= level.codes[e]) {
          disagree({level.moveNo, own, opp, stored, stored, "out of order"});
        }
        const Mask empty = free & ~opp;
        // fromPlacements looks at successors alone and takes for granted that no placement ends
        // the game, so an entry that is not quiet goes no further.
        if (g.hasMill(opp) || g.completions(own, empty) != 0 || g.completions(opp, empty) != 0) {
          disagree({level.moveNo, own, opp, stored, stored, "not a quiet position"});
          continue;
        }
        for (int s = 1; s < SymmetryCount; ++s) {
          if ((fixing >> s & 1U) != 0 && g.apply(s, opp) < opp) {
            disagree({level.moveNo, own, opp, stored, stored, "not the first of its class"});
            break;
          }
        }
        // A lookup that throws is reported with its message as a disagreement, and the check goes
        // on with the next entry.
        try {
          const Value expected = fromPlacements(solution, own, opp, level.moveNo);
          if (stored != expected) {
            disagree({level.moveNo, own, opp, stored, expected});
          }
        } catch (const std::logic_error& missing) {
          disagree({level.moveNo, own, opp, stored, stored, missing.what()});
        }
      }
      checked.fetch_add(last - first, std::memory_order_relaxed);
      if (progress != nullptr) {
        progress->advance();
      }
    });
  }
  report.checked = checked.load();
  report.disagreements = wrong.load();
  return report;
}

}  // namespace mill::solver
