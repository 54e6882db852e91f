/*
 * Expands an opening book, written as two compact tables, into one array indexed by state number.
 * One table gives branching states as groups of rows; the other gives runs of consecutive states
 * that hold a pair rule each. The array is filled while compiling, and its branching states keep
 * views into the first table instead of copies. Compile-time checks read the same tables and stop
 * the build when a state is missing, doubled or malformed, which the filling step itself would not
 * notice.
 */
#include "players/team3_book.h"

namespace mill {

namespace {

using enum BookFlag;

// The branching states, one entry a row, the entries of a state together and in order. An
// entry answers the opponent points it lists with its point and moves the book to its next
// state; three entries also turn on a flag of the book frame.
// clang-format off
constexpr std::array<BookEntry, 76> BranchingEntries{{
//  state  opponent points                               answer  next  flag
    {0,    AnyValue,                                     12,     1},
    {1,    {1, 2, through(8, 10)},                       20,     2},
    {1,    {3},                                          13,     22},
    {1,    {4},                                          16,     124},
    {1,    {5},                                          11,     27},
    {1,    {6, 7, through(14, 16)},                      20,     7},
    {1,    {11},                                         16,     42},
    {1,    {13},                                         16,     42,   MirrorPending},
    {1,    {17, 18, 24},                                 4,      12},
    {1,    {19},                                         13,     32},
    {1,    {20},                                         16,     124,  SwapOn},
    {1,    {21},                                         11,     37},
    {1,    {22, 23},                                     4,      17},
    {42,   {1, 2},                                       20,     43},
    {42,   {3, 5},                                       24,     47},
    {42,   {4},                                          24,     55},
    {42,   {6, 7},                                       20,     51},
    {42,   {8},                                          20,     60},
    {42,   {9},                                          10,     96},
    {42,   {10},                                         9,      65},
    {42,   {through(13, 15)},                            20,     70},
    {42,   {17, 18},                                     4,      74},
    {42,   {19, 21},                                     8,      78},
    {42,   {20},                                         8,      82},
    {42,   {22, 23},                                     8,      87},
    {42,   {24},                                         4,      91},
    {96,   {1, 7, 8},                                    20,     107},
    {96,   {2},                                          20,     103},
    {96,   {3},                                          24,     100},
    {96,   {through(4, 6)},                              2,      97},
    {96,   {through(13, 15)},                            20,     120},
    {96,   {17, 23, 24},                                 4,      110},
    {96,   {18, 22},                                     4,      116},
    {96,   {through(19, 21)},                            8,      113},
    {124,  {1, 7, 8, 17, 23, 24},                        9,      135},
    {124,  {2, 10, 11, 18, 19},                          24,     125},
    {124,  {3},                                          5,      152},
    {124,  {5},                                          3,      152,  MirrorPending},
    {124,  {6, 13, 14, 21, 22},                          24,     130},
    {124,  {9},                                          24,     137},
    {124,  {15},                                         24,     142},
    {124,  {20},                                         15,     147},
    {152,  {1},                                          2,      161},
    {152,  {2},                                          1,      184},
    {152,  {through(6, 8), through(17, 24)},             9,      153},
    {152,  {through(9, 11), 15},                         8,      157},
    {152,  {13},                                         7,      155},
    {152,  {14},                                         8,      159},
    {161,  {6, through(17, 23)},                         9,      168},
    {161,  {7},                                          8,      165},
    {161,  {8},                                          7,      162},
    {161,  {9},                                          18,     172},
    {161,  {10},                                         6,      176},
    {161,  {11},                                         24,     180},
    {161,  {through(13, 15)},                            10,     170},
    {184,  {through(6, 8), 17, through(19, 24)},         11,     185},
    {184,  {9, 11, through(13, 15)},                     8,      187},
    {184,  {10},                                         18,     188},
    {184,  {18},                                         10,     199},
    {188,  {6, through(13, 15), 17, through(19, 23)},    8,      189},
    {188,  {7},                                          24,     190},
    {188,  {8},                                          6,      192},
    {188,  {9},                                          11,     197},
    {188,  {11},                                         9,      195},
    {199,  {through(6, 8), 14, 15, through(20, 24)},     11,     200},
    {199,  {9, 11},                                      8,      202},
    {199,  {13},                                         9,      201},
    {199,  {17},                                         19,     203},
    {199,  {19},                                         17,     212},
    {203,  {6, 9, 11, through(13, 15), through(20, 22)}, 8,      204},
    {203,  {7, 8},                                       11,     205},
    {203,  {23},                                         24,     210},
    {203,  {24},                                         23,     206},
    {206,  {through(6, 8), 14, 15, through(20, 22)},     11,     207},
    {206,  {9, 11},                                      24,     209},
    {206,  {13},                                         9,      208},
}};
// clang-format on

// The state that holds no rule: the book ends there.
constexpr std::uint16_t NoRuleState = 212;

// Sizes the rule array of each run, so a shorter run has unused slots at its end. A longer line of
// play can be written as two runs with adjoining numbers, because a pair state moves to the next
// number whether or not a run ends there.
constexpr std::size_t LongestRun = 5;

// Consecutive pair states first..last, one rule each, scripting one line of play. Nothing
// marks the end of a run: the last state goes on to the number that follows it.
struct PairRun {
  // Both bounds are inclusive, so a run of a single state has first equal to last, as in 187..187.
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  // Slot i belongs to state first + i. Slots past the last state stay {0, 0}, and 0 is not a
  // point.
  std::array<PairRule, LongestRun> rules{};
};

// Each rule {a, b}: answer a; if the opponent has just played a, answer b.
// clang-format off
constexpr std::array<PairRun, 61> PairRuns{{
//  states     rules in state order
    {2,   6,   {{{4, 21}, {19, 22}, {23, 14}, {6, 13}, {11, 15}}}},
    {7,   11,  {{{4, 19}, {21, 18}, {17, 10}, {2, 11}, {9, 13}}}},
    {12,  16,  {{{20, 13}, {11, 14}, {15, 6}, {22, 5}, {3, 7}}}},
    {17,  21,  {{{20, 3}, {5, 2}, {1, 10}, {18, 11}, {9, 13}}}},
    {22,  26,  {{{11, 14}, {15, 22}, {6, 21}, {23, 10}, {4, 19}}}},
    {27,  31,  {{{13, 10}, {9, 18}, {2, 19}, {17, 20}, {21, 4}}}},
    {32,  36,  {{{11, 14}, {15, 6}, {22, 5}, {7, 4}, {3, 20}}}},
    {37,  41,  {{{13, 10}, {9, 2}, {18, 3}, {1, 4}, {5, 20}}}},
    {43,  46,  {{{4, 21}, {19, 23}, {22, 24}, {17, 8}}}},
    {47,  50,  {{{8, 23}, {17, 21}, {22, 20}, {19, 4}}}},
    {51,  54,  {{{4, 24}, {8, 17}, {23, 19}, {18, 21}}}},
    {55,  59,  {{{8, 23}, {17, 22}, {21, 14}, {6, 15}, {9, 13}}}},
    {60,  64,  {{{4, 21}, {19, 22}, {23, 14}, {6, 15}, {9, 13}}}},
    {65,  69,  {{{15, 8}, {24, 4}, {20, 5}, {3, 7}, {1, 6}}}},
    {70,  73,  {{{4, 24}, {8, 23}, {17, 21}, {22, 19}}}},
    {74,  77,  {{{20, 5}, {3, 7}, {6, 8}, {24, 1}}}},
    {78,  81,  {{{24, 1}, {7, 3}, {2, 4}, {5, 20}}}},
    {82,  86,  {{{24, 7}, {1, 6}, {5, 14}, {22, 15}, {9, 13}}}},
    {87,  90,  {{{24, 4}, {20, 5}, {3, 7}, {1, 6}}}},
    {91,  95,  {{{20, 5}, {3, 6}, {7, 14}, {22, 15}, {9, 13}}}},
    {97,  99,  {{{18, 8}, {24, 1}, {3, 7}}}},
    {100, 102, {{{8, 17}, {23, 18}, {2, 19}}}},
    {103, 106, {{{4, 24}, {8, 23}, {17, 21}, {19, 22}}}},
    {107, 109, {{{4, 19}, {21, 18}, {2, 17}}}},
    {110, 112, {{{20, 3}, {5, 2}, {1, 18}}}},
    {113, 115, {{{24, 1}, {7, 2}, {18, 3}}}},
    {116, 119, {{{20, 8}, {24, 7}, {1, 5}, {3, 6}}}},
    {120, 123, {{{4, 24}, {8, 23}, {17, 21}, {19, 22}}}},
    {125, 129, {{{8, 15}, {9, 14}, {13, 22}, {6, 23}, {17, 21}}}},
    {130, 134, {{{8, 9}, {15, 10}, {11, 18}, {2, 17}, {19, 23}}}},
    {135, 136, {{{15, 11}, {13, 10}}}},
    {137, 141, {{{8, 23}, {17, 22}, {21, 14}, {6, 13}, {11, 15}}}},
    {142, 146, {{{8, 17}, {23, 18}, {19, 10}, {2, 11}, {9, 13}}}},
    {147, 151, {{{9, 14}, {13, 22}, {6, 24}, {8, 23}, {17, 21}}}},
    {153, 154, {{{15, 11}, {10, 13}}}},
    {155, 156, {{{6, 8}, {1, 24}}}},
    {157, 158, {{{24, 7}, {1, 6}}}},
    {159, 160, {{{24, 7}, {1, 6}}}},
    {162, 164, {{{6, 9}, {15, 10}, {18, 11}}}},
    {165, 167, {{{24, 15}, {9, 13}, {11, 14}}}},
    {168, 169, {{{15, 11}, {13, 10}}}},
    {170, 171, {{{18, 11}, {9, 13}}}},
    {172, 175, {{{10, 11}, {13, 17}, {19, 24}, {8, 23}}}},
    {176, 179, {{{7, 8}, {24, 14}, {22, 13}, {11, 15}}}},
    {180, 183, {{{8, 7}, {6, 17}, {23, 18}, {19, 10}}}},
    {185, 186, {{{13, 9}, {10, 15}}}},
    {187, 187, {{{24, 7}}}},
    {189, 189, {{{24, 7}}}},
    {190, 191, {{{8, 17}, {19, 23}}}},
    {192, 194, {{{7, 14}, {22, 15}, {9, 13}}}},
    {195, 196, {{{15, 8}, {7, 24}}}},
    {197, 198, {{{13, 8}, {7, 24}}}},
    {200, 200, {{{13, 9}}}},
    {201, 201, {{{11, 15}}}},
    {202, 202, {{{7, 24}}}},
    {204, 204, {{{22, 7}}}},
    {205, 205, {{{9, 15}}}},
    {207, 207, {{{9, 15}}}},
    {208, 208, {{{11, 15}}}},
    {209, 209, {{{20, 22}}}},
    {210, 211, {{{8, 9}, {11, 15}}}},
}};
// clang-format on

constexpr std::size_t runLength(const PairRun& run) {
  // Inclusive count: states 2..6 give 5. The subtraction is done in int, so a last that lies two
  // or more below first gives a negative number, which the cast turns into a huge size. Check the
  // order of the bounds before relying on the result.
  return static_cast<std::size_t>(run.last - run.first + 1);
}

// Writes each state at its own number, so the order of the runs in their table does not matter. A
// number nobody writes would keep the default, a state without a rule, and a number written twice
// would keep only the later definition; neither shows here, so the tables must define each state
// once.
constexpr std::array<BookState, BookStateCount> buildBook() {
  std::array<BookState, BookStateCount> book{};
  for (const PairRun& run : PairRuns) {
    for (std::size_t i = 0; i < runLength(run); ++i) {
      // For the run 47..50, i = 2 fills state 49 with {22, 20}: answer 22, or 20 if the opponent
      // has just played 22.
      book[run.first + i] = {StateKind::Pair, run.rules[i], {}};
    }
  }
  // The view must be over the namespace-scope table, which lives as long as the program. The built
  // states keep parts of this view, so a local copy of the rows would leave them dangling.
  const std::span<const BookEntry> entries(BranchingEntries);
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t end = first;
    // Finds the end of the group that starts at `first`. The bounds test has to come first,
    // because the last group ends at the end of the table. State 1, for example, starts at row 1
    // and stops at row 13, the first row of state 42, so it gets 12 entries.
    while (end < entries.size() && entries[end].state == entries[first].state) {
      ++end;
    }
    book[entries[first].state] = {StateKind::Branching, {}, entries.subspan(first, end - first)};
    first = end;
  }
  // Play arrives here in two ways: pair state 211 goes on to 212 by number, and state 199 names it
  // as its next state when the opponent plays 19.
  book[NoRuleState] = {StateKind::NoRule, {}, {}};
  return book;
}

// Each state number is given by exactly one run, one group of entries, or is the state
// without a rule.
constexpr bool everyStateDefinedOnce() {
  // Counts the definitions of each state number. During constant evaluation a number outside the
  // array is a compile error, not a stray write.
  std::array<int, BookStateCount> definitions{};
  for (const PairRun& run : PairRuns) {
    for (std::size_t i = 0; i < runLength(run); ++i) {
      ++definitions[run.first + i];
    }
  }
  for (std::size_t i = 0; i < BranchingEntries.size(); ++i) {
    // Counts groups, not rows: a row counts only when its state differs from the row above. If the
    // rows of one state were split by those of another, that state would count twice and fail, as
    // it must, since the second group would replace the first in the book.
    if (i == 0 || BranchingEntries[i].state != BranchingEntries[i - 1].state) {
      ++definitions[BranchingEntries[i].state];
    }
  }
  ++definitions[NoRuleState];
  for (int count : definitions) {
    // A count of 0 is a gap in the numbering; 2 or more means one definition would overwrite
    // another.
    if (count != 1) {
      return false;
    }
  }
  return true;
}

// Zero is outside the range, which is what lets an all-zero rule mark an unused slot.
constexpr bool validPoint(Point point) {
  return point >= FirstPoint && point <= LastPoint;
}

// A run holds one rule per state and nothing after them.
constexpr bool runsFitTheirStates() {
  for (const PairRun& run : PairRuns) {
    // The order test comes first because the length is meaningless for reversed bounds. The upper
    // limit keeps the filling loop inside the rule array.
    if (run.last < run.first || runLength(run) > LongestRun) {
      return false;
    }
    for (std::size_t i = 0; i < LongestRun; ++i) {
      const PairRule& rule = run.rules[i];
      const bool used = i < runLength(run);
      // A used slot needs two valid points, and an unused slot must not have them. That alone
      // would let a half-filled unused slot such as {0, 5} through, so the sum test catches it: 0
      // + 5 is not 0. The run 187..187 passes with {24, 7} in slot 0 and zeros in the other four.
      if (used != (validPoint(rule.a) && validPoint(rule.b)) || (!used && rule.a + rule.b != 0)) {
        return false;
      }
    }
  }
  return true;
}

// Every entry answers a point and names a state of the book, and no opponent value is
// listed by two entries of one state.
constexpr bool entriesAreSound() {
  for (std::size_t i = 0; i < BranchingEntries.size(); ++i) {
    const BookEntry& entry = BranchingEntries[i];
    // The bound on `next` keeps each move to another state inside the array. Pair states need no
    // such test: they go on by one, and the highest number, 212, is not a pair state.
    if (!entry.replies.wellFormed() || !validPoint(entry.answer) || entry.next >= BookStateCount) {
      return false;
    }
    // Compares with all later rows, not just the neighbouring ones, so the result does not depend
    // on the rows being grouped. Starting at i + 1 visits each pair of rows once.
    for (std::size_t j = i + 1; j < BranchingEntries.size(); ++j) {
      if (BranchingEntries[j].state != entry.state) {
        continue;
      }
      // Covers the whole range of a byte and not only the points, because an every-value entry
      // also lists 0 and 25..255. Such an entry therefore has to be the only one of its state, as
      // in state 0.
      for (int value = 0; value <= 255; ++value) {
        if (entry.replies.lists(value) && BranchingEntries[j].replies.lists(value)) {
          return false;
        }
      }
    }
  }
  return true;
}

// These checks cover the form of the tables, not the play: an answer on a point that is already
// occupied during a game would still pass.
static_assert(everyStateDefinedOnce(), "a book state is missing or given twice");
static_assert(runsFitTheirStates(), "a pair run does not hold one rule per state");
static_assert(entriesAreSound(), "a branching entry is malformed or repeats an opponent point");

}  // namespace

// The header's extern declaration, seen first, gives this constant external linkage; a
// namespace-scope constexpr variable would otherwise be private to its source file. Being a
// constant, it is ready before any dynamic initialisation runs.
constexpr std::array<BookState, BookStateCount> Team3Book = buildBook();

}  // namespace mill
