/*
 * Checks the numbering of solver positions from the board's symmetries up to single ranks. The
 * symmetries are tested against the board's own adjacency and mill lines, then the totals and the
 * order of numbers in the index, then canonicalPair on random positions, and last rankWithin by
 * brute force. Each test builds the tables it needs, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>
#include <utility>

#include "rules/board.h"
#include "solver/geometry.h"
#include "solver/index.h"

namespace mill::solver {
namespace {

// Draws points until the set holds `size` of them; a repeated or taken point leaves the count
// unchanged and is drawn again. At least `size` points must lie outside `taken`, or the loop never
// ends.
Mask randomSet(std::mt19937& random, int size, Mask taken) {
  Mask set = 0;
  while (std::popcount(set) < size) {
    const Mask bit = Mask{1} << (random() % Points);
    if ((bit & taken) == 0) {
      set |= bit;
    }
  }
  return set;
}

TEST(Symmetries, ExactlySixteenKeepTheJoinedPairsAndTheMillLines) {
  const std::vector<Permutation> found = boardSymmetries();
  ASSERT_EQ(found.size(), 16U);
  std::set<std::set<int>> lines;
  for (const MillLine& line : MillLines) {
    lines.insert({line[0], line[1], line[2]});
  }
  for (const Permutation& p : found) {
    for (int a = 1; a <= 24; ++a) {
      for (int b = 1; b <= 24; ++b) {
        // Permutations work on points from 0 while adjacent() and MillLines count from 1, hence
        // the shifts by one on the way in and out.
        EXPECT_EQ(adjacent(a, b), adjacent(p[a - 1U] + 1, p[b - 1U] + 1)) << a << " " << b;
      }
    }
    for (const MillLine& line : MillLines) {
      EXPECT_EQ(lines.count({p[line[0] - 1U] + 1, p[line[1] - 1U] + 1, p[line[2] - 1U] + 1}), 1U);
    }
  }
  // A set drops duplicates, so this shows that the sixteen are all different.
  EXPECT_EQ(std::set<Permutation>(found.begin(), found.end()).size(), 16U);
}

TEST(Index, CountsOfMillFreeSetsAndSlidingPositions) {
  const CanonicalSets nine(9);
  EXPECT_EQ(nine.allSets(), 600'148U);
  const PairIndex positions(nine, 9);
  EXPECT_EQ(positions.allPositions(), 1'535'211'876U);
  // A sixteenth of 1,535,211,876 is about 95,950,742. The size is slightly larger because a
  // position that some symmetry leaves unchanged has fewer than sixteen distinct copies.
  EXPECT_EQ(positions.size(), 95'978'501U);
}

TEST(Index, NumbersArePositionsOfTheirOwnSetInOrder) {
  const CanonicalSets three(3);
  const PairIndex positions(three, 3);
  std::uint32_t expected = 0;
  for (int owner = 0; owner < three.count(); ++owner) {
    EXPECT_EQ(positions.begin(owner), expected);
    Mask previous = 0;
    positions.forEach(owner, [&](std::uint32_t number, Mask opp) {
      // The count carries on from one owner to the next, so the owners' ranges must join without
      // gaps.
      EXPECT_EQ(number, expected++);
      EXPECT_EQ(positions.number(owner, opp), number);
      EXPECT_GT(opp, previous);
      EXPECT_EQ(opp & three.set(owner), 0U);
      previous = opp;
    });
  }
  EXPECT_EQ(expected, positions.size());
}

// Every symmetric copy of a position has the same representative, and the representative's
// count of fixing symmetries is the count of copies that equal the position itself.
TEST(Index, RepresentativesAreTheSameForEverySymmetricCopy) {
  const Geometry& g = geometry();
  // The fixed seed gives the same trials on every run.
  std::mt19937 random(16);
  for (const int size : {3, 8, 9}) {
    const CanonicalSets sets(size);
    for (int trial = 0; trial < 3000; ++trial) {
      Mask own = randomSet(random, size, 0);
      if (g.hasMill(own)) {
        continue;
      }
      // Symmetric own sets are rare at random; make some by taking a representative.
      if (trial % 3 == 0) {
        own = sets.set(static_cast<int>(random() % static_cast<unsigned>(sets.count())));
      }
      // Only the own set is screened for mills; the opposing set may contain one.
      const Mask opp = randomSet(random, size, own);
      const CanonicalPair pair = canonicalPair(sets, own, opp);
      ASSERT_GE(pair.ownIndex, 0);
      int fixing = 0;
      for (int s = 0; s < SymmetryCount; ++s) {
        const CanonicalPair image = canonicalPair(sets, g.apply(s, own), g.apply(s, opp));
        EXPECT_EQ(image.ownIndex, pair.ownIndex) << std::hex << own << " " << opp << " " << s;
        EXPECT_EQ(image.opp, pair.opp) << std::hex << own << " " << opp << " " << s;
        fixing += g.apply(s, own) == own && g.apply(s, opp) == opp ? 1 : 0;
      }
      EXPECT_EQ(pair.fixedBy, fixing) << std::hex << own << " " << opp;
    }
  }
}

TEST(Index, RankWithinCountsSmallerSubsetsOfTheSpace) {
  // The space has 8 points, so 56 subsets of three are expected. In rising order 0b1101 has rank 0
  // and 0b100101 rank 1.
  const Mask space = 0b1011'0110'1101;
  std::uint32_t expected = 0;
  for (Mask set = 0; set <= space; ++set) {
    if ((set & ~space) == 0 && std::popcount(set) == 3) {
      EXPECT_EQ(rankWithin(set, space), expected++) << std::hex << set;
    }
  }
  EXPECT_EQ(expected, binomial(std::popcount(space), 3));
}

}  // namespace
}  // namespace mill::solver
