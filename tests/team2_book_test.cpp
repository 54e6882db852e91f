#include "players/team2_book.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace mill::team2 {
namespace {

// Entry value of `from` on the calls after the second reply, where no decision is pending:
// a reply that several decisions would act on, so that a decision taken there shows.
constexpr std::uint8_t LaterReply = 11;

std::string listed(const std::vector<int>& points) {
  std::ostringstream text;
  for (const int p : points) {
    text << p << ' ';
  }
  return text.str();
}

// Plays the book from the opening placement: the first call sees 0 in `from`, the following
// calls the given replies and then LaterReply. Returns every answer until the book finishes.
std::vector<int> playBook(const std::vector<int>& replies) {
  startOpening();
  std::vector<int> answers;
  for (std::size_t call = 0; call < 10; ++call) {
    std::uint8_t from = call == 0                ? 0
                        : call <= replies.size() ? static_cast<std::uint8_t>(replies[call - 1])
                                                 : LaterReply;
    const std::uint8_t entry = from;
    if (!openingMove(from)) {
      EXPECT_EQ(from, entry) << "a finished book leaves from untouched";
      EXPECT_EQ(openingState(), OpeningFinished);
      return answers;
    }
    answers.push_back(from);
  }
  ADD_FAILURE() << "the book never finished";
  return answers;
}

TEST(OpeningBook, FirstReplyPicksTheLine) {
  struct Case {
    int reply;
    std::vector<int> answers;
  };
  const Case cases[] = {
      {1, {16, 15, 14, 22, 23}},
      {7, {16, 9, 10, 18, 17}},
      {2, {16, 24, 23, 22, 14}},
      {3, {16, 24, 23, 22, 14}},
      {4, {16, 24, 23, 22, 14}},
      {10, {16, 24, 23, 22, 14}},
      {12, {16, 24, 23, 22, 14}},
      {5, {16, 24, 17, 18, 10}},
      {6, {16, 24, 17, 18, 10}},
      {14, {16, 24, 17, 18, 10}},
      {11, {16, 8, 7, 6, 14}},
      {13, {16, 8, 1, 2, 10}},
      // No line for a first stone on the inner ring's 17 to 23: the book finishes at once.
      {17, {16}},
      {18, {16}},
      {19, {16}},
      {20, {16}},
      {21, {16}},
      {22, {16}},
      {23, {16}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playBook({c.reply}), c.answers) << "first reply " << c.reply;
  }
}

TEST(OpeningBook, SymmetricBranchesAnswer12AndDecideOnTheSecondReply) {
  struct Case {
    int first;
    bool mirror;
    std::vector<int> seconds;
    std::vector<int> line;
  };
  const Case cases[] = {
      // Decision A as listed, and ring-swapped after a first reply of 24.
      {8, false, {20, 4, 3, 5, 19, 21, 2, 6, 18, 22, 17, 23, 24}, {13}},
      {8, false, {11, 9, 10}, {20, 21, 22, 14}},
      {8, false, {15, 13, 14}, {20, 19, 18, 10}},
      {8, false, {1, 7, 8, 12, 16}, {}},
      {24, true, {4, 20, 19, 21, 3, 5, 18, 22, 2, 6, 1, 7, 8}, {13}},
      {24, true, {11, 9, 10}, {4, 5, 6, 14}},
      {24, true, {15, 13, 14}, {4, 3, 2, 10}},
      {24, true, {17, 23, 24, 12, 16}, {}},
      // Decision B as listed, and mirrored left to right after a first reply of 15.
      {9, false, {1, 2, 8}, {20, 21, 22, 14}},
      {9, false, {3}, {13, 14, 22, 21}},
      {9, false, {4}, {24, 23, 22, 14}},
      {9, false, {5}, {24, 23, 21}},
      {9, false, {6}, {24, 17, 19}},
      {9, false, {7}, {20, 21, 23}},
      {9, false, {13, 14, 15}, {4, 8, 7, 5}},
      {9, false, {17, 18, 24}, {4, 5, 6, 14}},
      {9, false, {19}, {13, 14, 6, 5}},
      {9, false, {20}, {8, 7, 6, 14}},
      {9, false, {21}, {8, 7, 5}},
      {9, false, {22}, {8, 1, 3}},
      {9, false, {23}, {4, 5, 7}},
      {9, false, {9, 10, 11, 12, 16}, {}},
      {15, true, {7, 6, 8}, {20, 19, 18, 10}},
      {15, true, {5}, {11, 10, 18, 19}},
      {15, true, {4}, {24, 17, 18, 10}},
      {15, true, {3}, {24, 17, 19}},
      {15, true, {2}, {24, 23, 21}},
      {15, true, {1}, {20, 19, 17}},
      {15, true, {11, 10, 9}, {4, 8, 1, 3}},
      {15, true, {23, 22, 24}, {4, 3, 2, 10}},
      {15, true, {21}, {11, 10, 2, 3}},
      {15, true, {20}, {8, 1, 2, 10}},
      {15, true, {19}, {8, 1, 3}},
      {15, true, {18}, {8, 7, 5}},
      {15, true, {17}, {4, 3, 1}},
      {15, true, {15, 14, 13, 12, 16}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> expected{16, 12};
    expected.insert(expected.end(), c.line.begin(), c.line.end());
    for (const int second : c.seconds) {
      EXPECT_EQ(playBook({c.first, second}), expected)
          << "replies " << c.first << ", " << second << "; expected " << listed(expected);
      EXPECT_EQ(openingMirror(), c.mirror) << "replies " << c.first << ", " << second;
    }
  }
}

TEST(OpeningBook, MirrorIsKeptUntilASymmetricBranchSetsIt) {
  const std::pair<int, bool> branches[] = {{24, true}, {8, false}, {15, true}, {9, false}};
  for (const auto& [first, mirror] : branches) {
    playBook({first, LaterReply});
    for (const int reply : {1, 7, 3, 5, 11, 13, 17}) {
      playBook({reply});
      EXPECT_EQ(openingMirror(), mirror) << "after branch " << first << ", reply " << reply;
    }
  }
}

// The two symmetries as their pairs are listed; every point not named stays.
TEST(BookSymmetries, AreTheListedPairsAndMapLinesToLines) {
  // clang-format off
  const std::set<std::pair<int, int>> RingPairs{
      {1, 17}, {2, 18}, {3, 19}, {4, 20}, {5, 21}, {6, 22}, {7, 23}, {8, 24},
  };
  const std::set<std::pair<int, int>> MirrorPairs{
      {1, 7},   {2, 6},   {3, 5},
      {9, 15},  {10, 14}, {11, 13},
      {17, 23}, {18, 22}, {19, 21},
  };
  // clang-format on
  const auto image = [](const std::set<std::pair<int, int>>& pairs, int p) {
    for (const auto& [a, b] : pairs) {
      if (p == a) {
        return b;
      }
      if (p == b) {
        return a;
      }
    }
    return p;
  };

  playBook({8, LaterReply});
  ASSERT_FALSE(openingMirror());
  for (int p = 0; p <= 25; ++p) {
    EXPECT_EQ(ringSwap(static_cast<Point>(p)), p) << p;
    EXPECT_EQ(leftRightMirror(static_cast<Point>(p)), p) << p;
  }

  playBook({24, LaterReply});
  ASSERT_TRUE(openingMirror());
  for (int p = 0; p <= 25; ++p) {
    EXPECT_EQ(ringSwap(static_cast<Point>(p)), image(RingPairs, p)) << p;
    EXPECT_EQ(leftRightMirror(static_cast<Point>(p)), image(MirrorPairs, p)) << p;
  }
  // Both are symmetries of the board: joined points stay joined, lines stay lines.
  std::set<std::multiset<int>> lines;
  for (const MillLine& line : MillLines) {
    lines.insert({line[0], line[1], line[2]});
  }
  for (const MillLine& line : MillLines) {
    EXPECT_EQ(lines.count({ringSwap(line[0]), ringSwap(line[1]), ringSwap(line[2])}), 1u);
    EXPECT_EQ(
        lines.count({leftRightMirror(line[0]), leftRightMirror(line[1]), leftRightMirror(line[2])}),
        1u);
  }
  for (int a = FirstPoint; a <= LastPoint; ++a) {
    for (int b = FirstPoint; b <= LastPoint; ++b) {
      const auto pa = static_cast<Point>(a);
      const auto pb = static_cast<Point>(b);
      EXPECT_EQ(adjacent(ringSwap(pa), ringSwap(pb)), adjacent(a, b)) << a << ", " << b;
      EXPECT_EQ(adjacent(leftRightMirror(pa), leftRightMirror(pb)), adjacent(a, b))
          << a << ", " << b;
    }
  }
}

}  // namespace
}  // namespace mill::team2
