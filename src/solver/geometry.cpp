/*
 * Builds the board's tables for the solver once, on first use, deriving the symmetries by search
 * from the joined pairs and mill lines of the rules. boardSymmetries() orders the points so that
 * extend() can prune early, and build() turns the permutations into byte tables after checking
 * that they have the ring structure those tables depend on. geometry() then hands out the one
 * finished object as const. The rules number points from 1 while bits count from 0, so indexes are
 * converted wherever the two meet.
 */
#include "solver/geometry.h"

#include <bit>
#include <stdexcept>

#include "rules/board.h"

namespace mill::solver {

namespace {

// The order of the three points is lost in the mask, so a line that a permutation reverses still
// compares equal.
Mask lineMask(const MillLine& line) {
  return pointBit(line[0]) | pointBit(line[1]) | pointBit(line[2]);
}

bool joined(int bitA, int bitB) {
  return adjacent(bitA + 1, bitB + 1);
}

// Extends a partial permutation point by point, in an order where each point after the
// first is joined to an earlier one, keeping joined pairs joined and others apart.
void extend(const std::array<int, Points>& order, std::size_t depth, Permutation& image,
            std::array<bool, Points>& used, std::vector<Permutation>& found) {
  // Keeping the joined pairs is not enough: a full assignment counts only if each mill line lands
  // on a mill line too.
  if (depth == order.size()) {
    for (const MillLine& line : MillLines) {
      Mask mapped = 0;
      for (const Point point : line) {
        mapped |= Mask{1} << image[point - 1U];
      }
      bool isLine = false;
      for (const MillLine& other : MillLines) {
        isLine = isLine || mapped == lineMask(other);
      }
      if (!isLine) {
        return;
      }
    }
    found.push_back(image);
    return;
  }
  const int point = order[depth];
  for (int candidate = 0; candidate < Points; ++candidate) {
    if (used[static_cast<std::size_t>(candidate)]) {
      continue;
    }
    bool consistent = true;
    // Only points already placed are compared, since the other entries of image are unset or left
    // from an abandoned branch. Testing here cuts a branch at its first contradiction.
    for (std::size_t earlier = 0; earlier < depth && consistent; ++earlier) {
      const int before = order[earlier];
      consistent =
          joined(point, before) == joined(candidate, image[static_cast<std::size_t>(before)]);
    }
    if (!consistent) {
      continue;
    }
    image[static_cast<std::size_t>(point)] = static_cast<std::uint8_t>(candidate);
    used[static_cast<std::size_t>(candidate)] = true;
    extend(order, depth + 1, image, used, found);
    // Frees the candidate for other branches. The entry in image needs no reset, as it is
    // overwritten before it is read again.
    used[static_cast<std::size_t>(candidate)] = false;
  }
}

Geometry build() {
  Geometry g;
  for (int a = 0; a < Points; ++a) {
    for (int b = 0; b < Points; ++b) {
      if (joined(a, b)) {
        g.neighbours[static_cast<std::size_t>(a)] |= Mask{1} << b;
      }
    }
  }
  // How many lines have been entered for each point, which is also the next free place in
  // linesThrough.
  std::array<int, Points> onLines{};
  for (std::size_t i = 0; i < MillLines.size(); ++i) {
    g.lines[i] = lineMask(MillLines[i]);
    for (const Point point : MillLines[i]) {
      g.linesThrough[point - 1U][static_cast<std::size_t>(onLines[point - 1U]++)] = g.lines[i];
    }
  }
  const std::vector<Permutation> found = boardSymmetries();
  // The arrays of Geometry have exactly this many places, and smallestImage() keeps the symmetry
  // in four bits.
  if (found.size() != SymmetryCount) {
    throw std::logic_error("the board does not have the expected symmetries");
  }
  // The ways to move a ring found so far, and which of their two symmetries each has.
  std::size_t ways = 0;
  std::array<std::uint8_t, Geometry::RingWays> haveWay{};
  for (std::size_t s = 0; s < found.size(); ++s) {
    const Permutation& p = found[s];
    g.symmetries[s] = p;
    const auto first = static_cast<std::uint8_t>(p[0] / 8 * 8);
    for (std::size_t bit = 0; bit < Points; ++bit) {
      const std::size_t ring = bit / 8;
      // The middle ring must stay at 8, and the third takes the end that the first leaves. With
      // p[0] = 19, first is 16, so the third ring must land on 16 - 16 = 0.
      const std::size_t to = ring == 1 ? 8 : ring == 0 ? first : 16U - first;
      if ((first != 0 && first != 16) || p[bit] / 8 * 8 != to || p[bit] % 8 != p[bit % 8] % 8) {
        throw std::logic_error("a symmetry of the board that does not move whole rings alike");
      }
    }
    // Read from the first ring alone, since the check above has shown that the others move alike.
    // If p[0] % 8 is 2 and p[1] % 8 is 3, value 3 becomes 4 + 8 = 12.
    std::array<std::uint8_t, 256> images{};
    for (unsigned value = 0; value < 256; ++value) {
      unsigned image = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        if ((value >> bit & 1U) != 0) {
          image |= 1U << (p[bit] % 8);
        }
      }
      images[value] = static_cast<std::uint8_t>(image);
    }
    std::size_t way = 0;
    while (way < ways && g.ringImages[way] != images) {
      ++way;
    }
    const std::size_t exchanged = first == 16 ? 1 : 0;
    // With at most eight ways and no pair of way and exchange seen twice, sixteen symmetries fill
    // every entry of symmetryOfWay.
    if (way == ways) {
      if (ways == Geometry::RingWays) {
        throw std::logic_error("more than eight ways to move a ring");
      }
      g.ringImages[ways++] = images;
    } else if ((haveWay[way] >> exchanged & 1U) != 0) {
      throw std::logic_error("two symmetries that move the rings alike");
    }
    haveWay[way] = static_cast<std::uint8_t>(haveWay[way] | 1U << exchanged);
    g.symmetryOfWay[way][exchanged] = static_cast<std::uint8_t>(s);
    g.wayOf[s] = static_cast<std::uint8_t>(way);
    g.firstRingAt[s] = first;
  }
  // Composing two permutations that keep the pairs and lines gives another that does, so the
  // search for `both` finds a match.
  for (std::size_t outer = 0; outer < found.size(); ++outer) {
    for (std::size_t inner = 0; inner < found.size(); ++inner) {
      Permutation both{};
      for (std::size_t bit = 0; bit < Points; ++bit) {
        both[bit] = found[outer][found[inner][bit]];
      }
      for (std::size_t s = 0; s < found.size(); ++s) {
        if (found[s] == both) {
          g.compose[outer][inner] = static_cast<std::uint8_t>(s);
        }
      }
    }
  }
  return g;
}

}  // namespace

// `free` should not overlap `set`, because every free point of a matching line is returned. For a
// line on bits 0, 1 and 2, a set holding 0 and 1 yields bit 2 if that is free.
Mask Geometry::completions(Mask set, Mask free) const {
  Mask points = 0;
  for (const Mask line : lines) {
    if (std::popcount(set & line) == 2) {
      points |= line & free;
    }
  }
  return points;
}

const Geometry& geometry() {
  // Initialisation of a local static is thread-safe. If build() throws, nothing is kept and the
  // next call tries again.
  static const Geometry built = build();
  return built;
}

std::vector<Permutation> boardSymmetries() {
  // Breadth first from the first point, so that every later point has a joined predecessor.
  std::array<int, Points> order{};
  std::array<bool, Points> seen{};
  std::size_t length = 0;
  order[length++] = 0;
  seen[0] = true;
  for (std::size_t next = 0; next < length; ++next) {
    for (int other = 0; other < Points; ++other) {
      if (!seen[static_cast<std::size_t>(other)] && joined(order[next], other)) {
        seen[static_cast<std::size_t>(other)] = true;
        order[length++] = other;
      }
    }
  }
  std::vector<Permutation> found;
  Permutation image{};
  std::array<bool, Points> used{};
  extend(order, 0, image, used, found);
  // The identity first.
  for (std::size_t s = 0; s < found.size(); ++s) {
    // Callers skip symmetry 0 as the identity, and stabiliser bits are indexed by position in this
    // list, so changing the search order changes what stored stabilisers mean.
    bool identity = true;
    for (std::size_t bit = 0; bit < Points; ++bit) {
      identity = identity && found[s][bit] == bit;
    }
    if (identity) {
      std::swap(found[0], found[s]);
    }
  }
  return found;
}

}  // namespace mill::solver
