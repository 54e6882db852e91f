/*
 * Compares the book of a player with a second listing arranged by state and reply, then plays the
 * player itself. On odd moves it takes the opponent's last point from from, looks up the current
 * book state and writes the answer back into from; the state, the mirror and the ring swap last
 * from call to call until move 1 resets them. On even moves it looks for an empty point by a scan
 * or a random draw, chosen by a generator seeded from the clock, so those tests set a scripted
 * clock. The tests also check that to comes back as it went in.
 */
#include "players/team3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "frontends/scripted.h"
#include "platform/frontend.h"
#include "platform/random.h"
#include "players/team3_book.h"
#include "rules/referee.h"
#include "support/positions.h"
#include "support/program.h"

namespace mill {
namespace {

using test::HandedPosition;
using test::handedPositions;

// The book as expected, written by opponent point rather than by entry: for each branching
// state the answer and the next state for the replies 1..24, 0 where no entry lists the
// reply. State 0 answers every value alike and is checked on its own.
struct ExpectedBranching {
  // Reply r is found at index r - 1 of both arrays. In state 1, reply 4 stands fourth: the answer
  // is 16 and the next state 124. Reply 12 has a 0 there because the player's own first stone is
  // on 12.
  int state;
  std::array<int, PointCount> answers;
  std::array<int, PointCount> next;
};

// clang-format off
const ExpectedBranching ExpectedBranchingStates[] = {
    {1,
     {20, 20, 13, 16, 11, 20, 20, 20, 20, 20, 16,  0,
      16, 20, 20, 20,  4,  4, 13, 16, 11,  4,  4,  4},
     {  2,   2,  22, 124,  27,   7,   7,   2,   2,   2,  42,   0,
       42,   7,   7,   7,  12,  12,  32, 124,  37,  17,  17,  12}},
    {42,
     {20, 20, 24, 24, 24, 20, 20, 20, 10,  9,  0,  0,
      20, 20, 20,  0,  4,  4,  8,  8,  8,  8,  8,  4},
     { 43,  43,  47,  55,  47,  51,  51,  60,  96,  65,   0,   0,
       70,  70,  70,   0,  74,  74,  78,  82,  78,  87,  87,  91}},
    {96,
     {20, 20, 24,  2,  2,  2, 20, 20,  0,  0,  0,  0,
      20, 20, 20,  0,  4,  4,  8,  8,  8,  4,  4,  4},
     {107, 103, 100,  97,  97,  97, 107, 107,   0,   0,   0,   0,
      120, 120, 120,   0, 110, 116, 113, 113, 113, 116, 110, 110}},
    {124,
     { 9, 24,  5,  0,  3, 24,  9,  9, 24, 24, 24,  0,
      24, 24, 24,  0,  9, 24, 24, 15, 24, 24,  9,  9},
     {135, 125, 152,   0, 152, 130, 135, 135, 137, 125, 125,   0,
      130, 130, 142,   0, 135, 125, 125, 147, 130, 130, 135, 135}},
    {152,
     { 2,  1,  0,  0,  0,  9,  9,  9,  8,  8,  8,  0,
       7,  8,  8,  0,  9,  9,  9,  9,  9,  9,  9,  9},
     {161, 184,   0,   0,   0, 153, 153, 153, 157, 157, 157,   0,
      155, 159, 157,   0, 153, 153, 153, 153, 153, 153, 153, 153}},
    {161,
     { 0,  0,  0,  0,  0,  9,  8,  7, 18,  6, 24,  0,
      10, 10, 10,  0,  9,  9,  9,  9,  9,  9,  9,  0},
     {  0,   0,   0,   0,   0, 168, 165, 162, 172, 176, 180,   0,
      170, 170, 170,   0, 168, 168, 168, 168, 168, 168, 168,   0}},
    {184,
     { 0,  0,  0,  0,  0, 11, 11, 11,  8, 18,  8,  0,
       8,  8,  8,  0, 11, 10, 11, 11, 11, 11, 11, 11},
     {  0,   0,   0,   0,   0, 185, 185, 185, 187, 188, 187,   0,
      187, 187, 187,   0, 185, 199, 185, 185, 185, 185, 185, 185}},
    {188,
     { 0,  0,  0,  0,  0,  8, 24,  6, 11,  0,  9,  0,
       8,  8,  8,  0,  8,  0,  8,  8,  8,  8,  8,  0},
     {  0,   0,   0,   0,   0, 189, 190, 192, 197,   0, 195,   0,
      189, 189, 189,   0, 189,   0, 189, 189, 189, 189, 189,   0}},
    {199,
     { 0,  0,  0,  0,  0, 11, 11, 11,  8,  0,  8,  0,
       9, 11, 11,  0, 19,  0, 17, 11, 11, 11, 11, 11},
     {  0,   0,   0,   0,   0, 200, 200, 200, 202,   0, 202,   0,
      201, 200, 200,   0, 203,   0, 212, 200, 200, 200, 200, 200}},
    {203,
     { 0,  0,  0,  0,  0,  8, 11, 11,  8,  0,  8,  0,
       8,  8,  8,  0,  0,  0,  0,  8,  8,  8, 24, 23},
     {  0,   0,   0,   0,   0, 204, 205, 205, 204,   0, 204,   0,
      204, 204, 204,   0,   0,   0,   0, 204, 204, 204, 210, 206}},
    {206,
     { 0,  0,  0,  0,  0, 11, 11, 11, 24,  0, 24,  0,
       9, 11, 11,  0,  0,  0,  0, 11, 11, 11,  0,  0},
     {  0,   0,   0,   0,   0, 207, 207, 207, 209,   0, 209,   0,
      208, 207, 207,   0,   0,   0,   0, 207, 207, 207,   0,   0}},
};
// clang-format on

struct ExpectedFlag {
  // Holds just the entries that carry a flag; a state and reply missing from the list are expected
  // to have BookFlag::None.
  int state;
  int reply;
  BookFlag flag;
};
// A pending mirror spares the answer of the entry that sets it. In state 124 reply 5 is answered
// with a plain 3; the next reply, 7, is then read as 1, state 152 answers 2, and 6 is played. In
// state 1 the order would not show, since the answer 16 is its own mirror image.
const ExpectedFlag ExpectedFlags[] = {
    {1, 13, BookFlag::MirrorPending},
    {1, 20, BookFlag::SwapOn},
    {124, 5, BookFlag::MirrorPending},
};

// Every pair state on its own, in state order: {state, a, b}.
struct ExpectedPair {
  // The answer is a, unless the opponent has just taken a, and then it is b. State 22 holds 11 and
  // 14: it answers 14 to reply 11 and 11 to reply 15. In the games below the book then goes on to
  // the state numbered one higher.
  int state;
  int a;
  int b;
};
// clang-format off
const ExpectedPair ExpectedPairStates[] = {
    {2, 4, 21}, {3, 19, 22}, {4, 23, 14}, {5, 6, 13}, {6, 11, 15}, {7, 4, 19},
    {8, 21, 18}, {9, 17, 10}, {10, 2, 11}, {11, 9, 13}, {12, 20, 13}, {13, 11, 14},
    {14, 15, 6}, {15, 22, 5}, {16, 3, 7}, {17, 20, 3}, {18, 5, 2}, {19, 1, 10},
    {20, 18, 11}, {21, 9, 13}, {22, 11, 14}, {23, 15, 22}, {24, 6, 21}, {25, 23, 10},
    {26, 4, 19}, {27, 13, 10}, {28, 9, 18}, {29, 2, 19}, {30, 17, 20}, {31, 21, 4},
    {32, 11, 14}, {33, 15, 6}, {34, 22, 5}, {35, 7, 4}, {36, 3, 20}, {37, 13, 10},
    {38, 9, 2}, {39, 18, 3}, {40, 1, 4}, {41, 5, 20}, {43, 4, 21}, {44, 19, 23},
    {45, 22, 24}, {46, 17, 8}, {47, 8, 23}, {48, 17, 21}, {49, 22, 20}, {50, 19, 4},
    {51, 4, 24}, {52, 8, 17}, {53, 23, 19}, {54, 18, 21}, {55, 8, 23}, {56, 17, 22},
    {57, 21, 14}, {58, 6, 15}, {59, 9, 13}, {60, 4, 21}, {61, 19, 22}, {62, 23, 14},
    {63, 6, 15}, {64, 9, 13}, {65, 15, 8}, {66, 24, 4}, {67, 20, 5}, {68, 3, 7},
    {69, 1, 6}, {70, 4, 24}, {71, 8, 23}, {72, 17, 21}, {73, 22, 19}, {74, 20, 5},
    {75, 3, 7}, {76, 6, 8}, {77, 24, 1}, {78, 24, 1}, {79, 7, 3}, {80, 2, 4},
    {81, 5, 20}, {82, 24, 7}, {83, 1, 6}, {84, 5, 14}, {85, 22, 15}, {86, 9, 13},
    {87, 24, 4}, {88, 20, 5}, {89, 3, 7}, {90, 1, 6}, {91, 20, 5}, {92, 3, 6},
    {93, 7, 14}, {94, 22, 15}, {95, 9, 13}, {97, 18, 8}, {98, 24, 1}, {99, 3, 7},
    {100, 8, 17}, {101, 23, 18}, {102, 2, 19}, {103, 4, 24}, {104, 8, 23}, {105, 17, 21},
    {106, 19, 22}, {107, 4, 19}, {108, 21, 18}, {109, 2, 17}, {110, 20, 3}, {111, 5, 2},
    {112, 1, 18}, {113, 24, 1}, {114, 7, 2}, {115, 18, 3}, {116, 20, 8}, {117, 24, 7},
    {118, 1, 5}, {119, 3, 6}, {120, 4, 24}, {121, 8, 23}, {122, 17, 21}, {123, 19, 22},
    {125, 8, 15}, {126, 9, 14}, {127, 13, 22}, {128, 6, 23}, {129, 17, 21}, {130, 8, 9},
    {131, 15, 10}, {132, 11, 18}, {133, 2, 17}, {134, 19, 23}, {135, 15, 11}, {136, 13, 10},
    {137, 8, 23}, {138, 17, 22}, {139, 21, 14}, {140, 6, 13}, {141, 11, 15}, {142, 8, 17},
    {143, 23, 18}, {144, 19, 10}, {145, 2, 11}, {146, 9, 13}, {147, 9, 14}, {148, 13, 22},
    {149, 6, 24}, {150, 8, 23}, {151, 17, 21}, {153, 15, 11}, {154, 10, 13}, {155, 6, 8},
    {156, 1, 24}, {157, 24, 7}, {158, 1, 6}, {159, 24, 7}, {160, 1, 6}, {162, 6, 9},
    {163, 15, 10}, {164, 18, 11}, {165, 24, 15}, {166, 9, 13}, {167, 11, 14}, {168, 15, 11},
    {169, 13, 10}, {170, 18, 11}, {171, 9, 13}, {172, 10, 11}, {173, 13, 17}, {174, 19, 24},
    {175, 8, 23}, {176, 7, 8}, {177, 24, 14}, {178, 22, 13}, {179, 11, 15}, {180, 8, 7},
    {181, 6, 17}, {182, 23, 18}, {183, 19, 10}, {185, 13, 9}, {186, 10, 15}, {187, 24, 7},
    {189, 24, 7}, {190, 8, 17}, {191, 19, 23}, {192, 7, 14}, {193, 22, 15}, {194, 9, 13},
    {195, 15, 8}, {196, 7, 24}, {197, 13, 8}, {198, 7, 24}, {200, 13, 9}, {201, 11, 15},
    {202, 7, 24}, {204, 22, 7}, {205, 9, 15}, {207, 9, 15}, {208, 11, 15}, {209, 20, 22},
    {210, 8, 9}, {211, 11, 15},
};
// clang-format on

constexpr int NoRuleState = 212;
// The reply arrives in a byte, so running from 0 to this value covers whatever from can hold.
constexpr int LastByte = 255;

// Collects all entries that list the value instead of stopping at the first, so that two
// overlapping entries are noticed by the callers. The pointers lead into the state's own entries.
std::vector<const BookEntry*> entriesListing(const BookState& state, int value) {
  std::vector<const BookEntry*> found;
  for (const BookEntry& entry : state.entries) {
    if (entry.replies.lists(value)) {
      found.push_back(&entry);
    }
  }
  return found;
}

TEST(Team3Book, EveryStateIsOfItsKind) {
  // Counts how often the expected data mentions each state. The check for exactly 1 below finds
  // both a forgotten state and one listed twice before the book itself is compared.
  std::array<int, BookStateCount> kindsExpected{};
  std::array<StateKind, BookStateCount> kinds{};
  for (const ExpectedPair& pair : ExpectedPairStates) {
    ++kindsExpected[static_cast<std::size_t>(pair.state)];
    kinds[static_cast<std::size_t>(pair.state)] = StateKind::Pair;
  }
  // State 0 has no row in the branching table, so it is entered by hand.
  kinds[0] = StateKind::Branching;
  ++kindsExpected[0];
  for (const ExpectedBranching& branching : ExpectedBranchingStates) {
    ++kindsExpected[static_cast<std::size_t>(branching.state)];
    kinds[static_cast<std::size_t>(branching.state)] = StateKind::Branching;
  }
  ++kindsExpected[NoRuleState];
  kinds[NoRuleState] = StateKind::NoRule;

  // 200 pair states, 12 branching states with state 0 included, and the one state without a rule
  // make 213, numbered 0 to 212.
  EXPECT_EQ(std::size(ExpectedPairStates), 200U);
  EXPECT_EQ(std::size(ExpectedBranchingStates) + 1, 12U);
  for (std::size_t state = 0; state < BookStateCount; ++state) {
    ASSERT_EQ(kindsExpected[state], 1) << "test data for state " << state;
    EXPECT_EQ(Team3Book[state].kind, kinds[state]) << "state " << state;
    // Only a branching state may have entries; for the other two kinds the list must be empty.
    EXPECT_EQ(Team3Book[state].entries.empty(), kinds[state] != StateKind::Branching)
        << "state " << state;
  }
}

TEST(Team3Book, PairStatesHoldTheirRules) {
  for (const ExpectedPair& pair : ExpectedPairStates) {
    const BookState& state = Team3Book[static_cast<std::size_t>(pair.state)];
    // The order of the two matters. With a and b exchanged, a reply on neither point would get the
    // other answer.
    EXPECT_EQ(state.pair.a, pair.a) << "state " << pair.state;
    EXPECT_EQ(state.pair.b, pair.b) << "state " << pair.state;
  }
}

TEST(Team3Book, StateZeroAnswers12ToEveryValue) {
  // Move 1 has no reply to look up, and from may hold anything left by an earlier game, so state 0
  // has to list off-board values as well.
  for (int value = 0; value <= LastByte; ++value) {
    const auto found = entriesListing(Team3Book[0], value);
    ASSERT_EQ(found.size(), 1U) << "value " << value;
    EXPECT_EQ(found[0]->answer, 12) << "value " << value;
    EXPECT_EQ(found[0]->next, 1) << "value " << value;
    EXPECT_EQ(found[0]->flag, BookFlag::None) << "value " << value;
  }
}

TEST(Team3Book, BranchingEntriesAnswerTheirRepliesAndNothingElse) {
  for (const ExpectedBranching& expected : ExpectedBranchingStates) {
    const BookState& state = Team3Book[static_cast<std::size_t>(expected.state)];
    for (const BookEntry& entry : state.entries) {
      // An entry also carries the number of its state, which must agree with the state that it is
      // stored under.
      EXPECT_EQ(entry.state, expected.state);
    }
    for (int value = 0; value <= LastByte; ++value) {
      const auto found = entriesListing(state, value);
      const bool onBoard = value >= FirstPoint && value <= LastPoint;
      // Values off the board count as unlisted. The range test also keeps value - 1 from being
      // used as an index for 0 or for values above 24.
      const int answer = onBoard ? expected.answers[static_cast<std::size_t>(value - 1)] : 0;
      if (answer == 0) {
        EXPECT_TRUE(found.empty()) << "state " << expected.state << " lists " << value;
        continue;
      }
      // Exactly one entry may list a reply; with two, the answer would depend on their order.
      ASSERT_EQ(found.size(), 1U) << "state " << expected.state << ", reply " << value;
      EXPECT_EQ(found[0]->answer, answer) << "state " << expected.state << ", reply " << value;
      EXPECT_EQ(found[0]->next, expected.next[static_cast<std::size_t>(value - 1)])
          << "state " << expected.state << ", reply " << value;
      BookFlag flag = BookFlag::None;
      for (const ExpectedFlag& f : ExpectedFlags) {
        if (f.state == expected.state && f.reply == value) {
          flag = f.flag;
        }
      }
      EXPECT_EQ(found[0]->flag, flag) << "state " << expected.state << ", reply " << value;
    }
  }
}

// The listed exchanges of each map; every other value stays.
TEST(Team3Frame, MirrorAndSwapExchangeTheirPointsOnly) {
  const std::set<std::pair<int, int>> mirrored{{1, 7},   {2, 6},   {3, 5},   {9, 15}, {10, 14},
                                               {11, 13}, {17, 23}, {18, 22}, {19, 21}};
  // Runs over all byte values, because 0 and the values above 24 must also come back unchanged.
  for (int p = 0; p <= LastByte; ++p) {
    int mirror = p;
    for (const auto& [a, b] : mirrored) {
      // Keeps the image found so far when p is in neither half of the pair. No point occurs in two
      // pairs, so at most one round changes it.
      mirror = p == a ? b : p == b ? a : mirror;
    }
    // Points 1 to 8 and 17 to 24 change places by 16, as 3 and 19 do, and 9 to 16 stay where they
    // are.
    const int swap = p >= 1 && p <= 8 ? p + 16 : p >= 17 && p <= 24 ? p - 16 : p;
    EXPECT_EQ(mirrorPoint(static_cast<Point>(p)), mirror) << "mirror of " << p;
    EXPECT_EQ(swapRings(static_cast<Point>(p)), swap) << "swap of " << p;
  }
}

TEST(Team3Frame, MapsCarryMillLinesAndJoinsOntoThemselves) {
  // The image is a set, so a map that sent two points of a line to the same place would leave
  // fewer than three and match no line.
  const auto mapsLine = [](Point (*map)(Point), const MillLine& line) {
    std::set<int> image;
    for (Point p : line) {
      image.insert(map(p));
    }
    return std::any_of(MillLines.begin(), MillLines.end(), [&](const MillLine& other) {
      return image == std::set<int>(other.begin(), other.end());
    });
  };
  for (const MillLine& line : MillLines) {
    EXPECT_TRUE(mapsLine(mirrorPoint, line)) << "mirror of line " << int{line[0]};
    EXPECT_TRUE(mapsLine(swapRings, line)) << "swap of line " << int{line[0]};
  }
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    const auto p = static_cast<Point>(a);
    // Each map undoes itself, so one function serves both to turn a reply into the book's frame
    // and to turn the answer back.
    EXPECT_EQ(mirrorPoint(mirrorPoint(p)), p);
    EXPECT_EQ(swapRings(swapRings(p)), p);
    // The two may be applied in either order: 1 goes to 23 by way of 7 or by way of 17.
    EXPECT_EQ(mirrorPoint(swapRings(p)), swapRings(mirrorPoint(p)));
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      const auto q = static_cast<Point>(b);
      EXPECT_EQ(adjacent(mirrorPoint(p), mirrorPoint(q)), adjacent(a, b)) << a << ", " << b;
      EXPECT_EQ(adjacent(swapRings(p), swapRings(q)), adjacent(a, b)) << a << ", " << b;
    }
  }
}

// The value the other side leaves in `to`; the player never writes it.
constexpr std::uint8_t LeftInTo = 77;

// Holds one answer more than there were replies, as move 1 is answered before any reply. The
// verdict belongs to the last answer alone.
struct PlayedGame {
  std::vector<int> answers;
  Verdict lastVerdict = Verdict::Accepted;
};

// Plays the player as the first side against the opponent's placements on moves 2, 4, ...,
// through the referee as the host would, up to the player's answer after the last reply.
PlayedGame playAsFirstSide(const std::vector<int>& replies) {
  GameState game;
  game.to = LeftInTo;
  PlayedGame played;
  // Has no condition of its own and leaves after the answer to the last reply. An empty list of
  // replies therefore still plays move 1.
  for (std::size_t i = 0;; ++i) {
    Team3Player(game.board, game.moveNo, game.from, game.to);
    EXPECT_EQ(game.to, LeftInTo) << "move " << game.moveNo;
    played.answers.push_back(game.from);
    played.lastVerdict = judgeMove(game, 1, game.from, game.to);
    // Returns before the verdict is checked, because the last answer of a game may be a foul that
    // the case expects. Earlier answers must be accepted, or the game would be over before its
    // replies ran out.
    if (i == replies.size()) {
      return played;
    }
    EXPECT_EQ(played.lastVerdict, Verdict::Accepted) << "move " << game.moveNo;
    ++game.moveNo;
    // The reply takes the place of the player's own answer in from, which is how the player learns
    // of it on the next odd move.
    game.from = static_cast<std::uint8_t>(replies[i]);
    EXPECT_EQ(judgeMove(game, 2, game.from, game.to), Verdict::Accepted)
        << "reply on move " << game.moveNo;
    ++game.moveNo;
  }
}

// One row plays earlierGame, then replies, and compares the answers and verdict of the second
// game. The first game serves to leave book state behind.
struct BookGame {
  const char* what;
  // The replies of a game played just before this one.
  std::vector<int> earlierGame;
  std::vector<int> replies;
  std::vector<int> answers;
  Verdict lastVerdict;
};

// Leads through states 1, 124, 152, 184 and 199 to 212, where the last reply, 6, finds no rule and
// comes back as the answer.
const std::vector<int> GameEndingAt212{4, 3, 2, 18, 19, 6};

// The row with both symmetries shows how they combine. Reply 20 turns the ring swap on and 21,
// read as 5, sets the mirror, with 3 played as 19. Reply 22 then becomes 6 by the swap and 2 by
// the mirror; state 152 answers 1, which is played as 23. Replies 6 and 5 lead on through 14 and 7
// to state 212, which echoes 9.
const BookGame BookGames[] = {
    {"no symmetry", {}, {3, 11}, {12, 13, 14}, Verdict::Accepted},
    {"a pair rule sees only the last point",
     {},
     {3, 15, 6},
     {12, 13, 11, 15},
     Verdict::PlacedOnStone},
    {"ring swap", {}, {20, 18}, {12, 16, 8}, Verdict::Accepted},
    {"mirror", {}, {13, 15}, {12, 16, 14}, Verdict::Accepted},
    {"the plain twin of the mirror", {}, {11, 9}, {12, 16, 10}, Verdict::Accepted},
    {"mirror set at state 124, not applied to its own answer",
     {},
     {4, 5, 7},
     {12, 16, 3, 6},
     Verdict::Accepted},
    {"hole in state 161 echoes the reply",
     {},
     {4, 3, 1, 24},
     {12, 16, 5, 2, 24},
     Verdict::PlacedOnStone},
    {"a run outlasts its script",
     {},
     {3, 11, 15, 6, 23, 1, 5},
     {12, 13, 14, 22, 21, 10, 4, 13},
     Verdict::PlacedOnStone},
    {"ring swap and mirror together, on to state 212",
     {},
     {20, 21, 22, 6, 5, 9},
     {12, 16, 19, 23, 14, 7, 9},
     Verdict::PlacedOnStone},
    {"state 212 echoes the reply",
     {},
     GameEndingAt212,
     {12, 16, 5, 1, 10, 17, 6},
     Verdict::PlacedOnStone},
    {"reset after a game that ended at 212",
     GameEndingAt212,
     {3, 11},
     {12, 13, 14},
     Verdict::Accepted},
    {"reset turns the ring swap off", {20}, {4, 18}, {12, 16, 24}, Verdict::Accepted},
    {"reset turns the mirror off", {13, 15}, {4, 3, 1}, {12, 16, 5, 2}, Verdict::Accepted},
};

TEST(Team3Player, PlaysTheBookGames) {
  for (const BookGame& c : BookGames) {
    SCOPED_TRACE(c.what);
    // With an empty earlierGame this still plays move 1, which does no harm, since the game after
    // it begins with a move 1 of its own.
    playAsFirstSide(c.earlierGame);
    const PlayedGame played = playAsFirstSide(c.replies);
    EXPECT_EQ(played.answers, c.answers) << "replies " << testing::PrintToString(c.replies);
    EXPECT_EQ(played.lastVerdict, c.lastVerdict);
  }
}

TEST(Team3Player, MoveOneAnswers12WhateverFromHolds) {
  for (int value = 0; value <= LastByte; ++value) {
    // A game that turned the ring swap and the mirror on and left the book at state 212.
    std::uint8_t to = LeftInTo;
    std::int16_t moveNo = 1;
    // The leading 0 is the entry value of move 1; the other six are replies for moves 3 to 13. The
    // board stays empty throughout, which does not matter to a book that follows the replies.
    for (int reply : {0, 20, 21, 22, 6, 5, 9}) {
      std::uint8_t from = static_cast<std::uint8_t>(reply);
      Team3Player(BoardView{}, moveNo, from, to);
      // Steps over the other side's move. The sum is an int, hence the cast back.
      moveNo = static_cast<std::int16_t>(moveNo + 2);
    }
    std::uint8_t from = static_cast<std::uint8_t>(value);
    Team3Player(BoardView{}, 1, from, to);
    EXPECT_EQ(from, 12) << "from " << value;
    EXPECT_EQ(to, LeftInTo);
  }
}

// A time of day whose seed makes the first draw after reseeding choose the scan (1) or the
// random draw (0); `skip` passes over that many earlier such times.
TimeOfDay timeChoosing(int firstDraw, int skip = 0) {
  // Counts upward in hundredths of a second from midnight and splits the count into a time: 6123
  // becomes minute 1, second 1 and 23 hundredths. The hour stays 0, and the loop runs until a
  // fitting time turns up.
  for (int hundredths = 0;; ++hundredths) {
    const TimeOfDay time{0, hundredths / 6000, hundredths / 100 % 60, hundredths % 100};
    seedRandom(hundredthsSinceMidnight(time));
    // The skip counter goes down only when the draw fits, because the second half is not evaluated
    // otherwise. A skip of 2 thus returns the third fitting time. The generator is left seeded by
    // the search, but the player seeds it again from the clock.
    if (randomBelow(2) == firstDraw && skip-- == 0) {
      return time;
    }
  }
}

constexpr int Scan = 1;
constexpr int Draw = 0;

class Team3PlayerOnClock : public testing::Test {
 protected:
  void SetUp() override { installFrontEnd(&frontEnd_); }
  // Runs before the fixture's member is destroyed, so the installed pointer does not outlive the
  // front end it points to.
  void TearDown() override { installFrontEnd(nullptr); }

  // The answer on move `moveNo` with the clock at `time`, after the other side left
  // `lastFrom` and `lastTo` in the answer bytes.
  std::uint8_t answer(const BoardView& view, std::int16_t moveNo, int lastFrom,
                      const TimeOfDay& time, std::uint8_t lastTo = LeftInTo) {
    // The clock must be set before the call, since the player takes its seed from it there.
    frontEnd_.setClock(time, 0);
    std::uint8_t from = static_cast<std::uint8_t>(lastFrom);
    std::uint8_t to = lastTo;
    Team3Player(view, moveNo, from, to);
    EXPECT_EQ(to, lastTo) << "move " << moveNo;
    return from;
  }

 private:
  ScriptedFrontEnd frontEnd_;
};

// Gives every stone to the opponent. These tests ask which points are empty, so the colour makes
// no difference to them.
BoardView viewWithStones(const std::vector<int>& stones) {
  BoardView view;
  for (int point : stones) {
    view[point] = Opponent;
  }
  return view;
}

// Turns a list of empty points into the list of all the others, for boards that are nearly full.
std::vector<int> allBut(const std::vector<int>& empty) {
  std::vector<int> stones;
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (std::find(empty.begin(), empty.end(), point) == empty.end()) {
      stones.push_back(point);
    }
  }
  return stones;
}

TEST_F(Team3PlayerOnClock, ScanTakesTheNextEmptyPointAfterTheReply) {
  struct Case {
    const char* what;
    std::int16_t moveNo;
    int lastFrom;
    std::vector<int> stones;
    int expected;
  };
  // The scan starts one point after the reply, goes on past 24 to 1 and leaves out the reply's own
  // point. After 20, with 21 to 24 and 1 taken, it ends on 2. A value above 24 has no place on the
  // board, so 200 starts it at 1. In the last row the other 23 points are taken, the scan fails,
  // and the random draw supplies 7.
  const Case cases[] = {
      {"after 24 from 1 upward", 4, 24, {24, 1, 2, 12}, 3},
      {"after 5 past 6 and 7", 4, 5, {5, 6, 7, 12}, 8},
      {"up to 24", 6, 23, {23, 12, 16}, 24},
      {"on past 24 to 1", 8, 20, {20, 21, 22, 23, 24, 1, 12}, 2},
      {"after a slide away from 7, not 7 itself", 22, 7, {8, 9}, 10},
      {"after a slide away from 24, not 24 itself", 22, 24, {1}, 2},
      {"from 1 only upward", 2, 1, {1, 2}, 3},
      {"from 0 from 1", 2, 0, {}, 1},
      {"from above 24 over the whole board", 2, 200, {1}, 2},
      {"only the reply's own point empty: the draw takes it", 20, 7, allBut({7}), 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer(viewWithStones(c.stones), c.moveNo, c.lastFrom, timeChoosing(Scan)),
              c.expected)
        << c.what;
  }
}

TEST_F(Team3PlayerOnClock, RandomDrawReachesEveryEmptyPointBut24) {
  // Point 24 is left empty on purpose: its absence from the results then shows that the draw does
  // not give it, and not that it was taken.
  const std::vector<int> empty{3, 9, 17, 23, 24};
  const BoardView view = viewWithStones(allBut(empty));
  std::set<int> drawn;
  // Each skip value is a different time and so a different seed, which gives the draw 200 chances
  // to reach four points.
  for (int skip = 0; skip < 200; ++skip) {
    // The scan from 22 would give 23; only the draw can give 3, 9 or 17.
    drawn.insert(answer(view, 20, 22, timeChoosing(Draw, skip)));
  }
  EXPECT_EQ(drawn, (std::set<int>{3, 9, 17, 23}));
}

// Every even move: an empty point, whichever way it was found, so a legal placement and a
// foul from move 20 on.
TEST_F(Team3PlayerOnClock, AnswersAnEmptyPointInEveryHandedPosition) {
  int index = 0;
  for (const HandedPosition& position : handedPositions(1200, 11)) {
    if (position.moveNo % 2 != 0) {
      continue;
    }
    // Odd and even counts alternate between scan and draw, while half the count moves on to a new
    // time: 0 and 1 use the first fitting times, 2 and 3 the second.
    const TimeOfDay time = timeChoosing(index % 2, index / 2);
    ++index;
    const std::uint8_t from =
        answer(position.view, position.moveNo, position.from, time, position.to);
    ASSERT_TRUE(from >= FirstPoint && from <= LastPoint) << "move " << position.moveNo;
    EXPECT_EQ(position.view[from], Empty) << "move " << position.moveNo << ": " << int{from};
    const bool placing = placingPhase(position.moveNo);
    EXPECT_EQ(test::isLegalAnswer(position, from, position.to), placing);
    GameState game;
    // The view shows the mover's stones as Own, and the mover here is side 2. The referee's board
    // is kept from the first side's point of view, so it is turned back.
    game.board = exchangeSides(position.view);
    game.moveNo = position.moveNo;
    // A lone empty point is a full answer for a placement. In the moving phase from must name an
    // own stone, so the same kind of answer is a foul.
    EXPECT_EQ(judgeMove(game, 2, from, position.to),
              placing ? Verdict::Accepted : Verdict::NotOwnStone)
        << "move " << position.moveNo << ": " << int{from};
  }
  // Makes sure that enough even moves were among the positions for the loop to have tested
  // something.
  EXPECT_GT(index, 500);
}

// As the first side the answers follow from the replies alone: the same replies give the
// same answers whatever the view shows, whether or not the module also plays the second
// side in between, and without a draw from the generator.
TEST_F(Team3PlayerOnClock, FirstSideAnswersFromTheRepliesAlone) {
  const std::vector<HandedPosition> positions = handedPositions(1200, 5);
  // These pointers lead into positions, which must stay unchanged while the lambda below is in
  // use.
  std::vector<const HandedPosition*> odd;
  std::vector<const HandedPosition*> even;
  for (const HandedPosition& position : positions) {
    (position.moveNo % 2 != 0 ? odd : even).push_back(&position);
  }
  const auto play = [&](bool withViews, bool withSecondSide) {
    std::vector<int> answers;
    std::uint8_t from = 0;
    std::uint8_t to = LeftInTo;
    // Move 1 resets the book, so both runs start from the same state in spite of what the first
    // one left behind.
    Team3Player(BoardView{}, 1, from, to);
    for (std::size_t i = 0; i < odd.size(); ++i) {
      if (withSecondSide) {
        // Runs the second side between two book answers. Its from is a copy inside the helper, so
        // what could leak into the book is state kept by the module. The index wraps, as there may
        // be fewer even positions than odd ones.
        answer(even[i % even.size()]->view, even[i % even.size()]->moveNo, odd[i]->from,
               timeChoosing(Scan, static_cast<int>(i % 7)));
      }
      // Comes after the second side's call, which seeds the generator itself. The number drawn
      // after the player's answer must equal the first number from this seed, which shows that the
      // answer neither drew nor reseeded.
      seedRandom(i);
      from = odd[i]->from;
      Team3Player(withViews ? odd[i]->view : BoardView{}, odd[i]->moveNo, from, to);
      EXPECT_EQ(to, LeftInTo) << "move " << odd[i]->moveNo;
      const int nextDraw = randomBelow(1 << 20);
      seedRandom(i);
      EXPECT_EQ(nextDraw, randomBelow(1 << 20)) << "move " << odd[i]->moveNo;
      answers.push_back(from);
    }
    return answers;
  };
  // One comparison covers both claims: the runs differ in the views shown and in the second side
  // playing between, so an effect of either would change the answers.
  EXPECT_EQ(play(true, false), play(false, true));
}

// As the second side with points 1 to 23 taken the draw has nothing to find: from the
// opponent's last point 24 the scan finds nothing either, and the answer is point 1, which
// the referee rules a foul.
TEST(Team3Player, AnswersAtOnceWhereTheDrawHasNothingToFind) {
  std::vector<int> own;
  std::vector<int> opponent;
  for (int point = 1; point <= 23; ++point) {
    (point % 2 == 0 ? own : opponent).push_back(point);
  }
  // Covers both phases: on move 18 stones are still being placed, on move 40 they slide.
  for (const std::int16_t moveNo : {std::int16_t{18}, std::int16_t{40}}) {
    // The call runs under a time limit, so a draw that kept looking for an empty point would be
    // reported as a failure and not hang the test run. The answer bytes mean something only once
    // returned is true, hence the ASSERT before them.
    const test::BoundedAnswer answer =
        test::answerWithin(Team3Player, test::viewOf(own, opponent), moveNo, 24, 9);
    ASSERT_TRUE(answer.returned) << "move " << moveNo << ": no answer within a second";
    EXPECT_EQ(answer.from, 1) << "move " << moveNo;
    EXPECT_EQ(answer.to, 9) << "move " << moveNo;
  }
}

}  // namespace
}  // namespace mill
