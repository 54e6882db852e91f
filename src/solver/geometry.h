// The board as bit masks for the solver: one bit per point (bit p - 1 for point p), the
// neighbours of every point, the mill lines, and the permutations of the points that keep
// both the joined pairs and the mill lines.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace mill::solver {

using Mask = std::uint32_t;
constexpr int Points = 24;
constexpr Mask AllPoints = (Mask{1} << Points) - 1;
constexpr int LineCount = 16;
// The board's symmetries: the eight of the square times the exchange of the inner and the
// outer ring. The geometry checks that the search over permutations finds exactly these.
constexpr int SymmetryCount = 16;

constexpr Mask pointBit(int point) {
  return Mask{1} << (point - 1);
}

// Image of each bit index under one symmetry.
using Permutation = std::array<std::uint8_t, Points>;

struct Geometry {
  std::array<Mask, Points> neighbours{};
  std::array<Mask, LineCount> lines{};
  // Every point lies on exactly two mill lines.
  std::array<std::array<Mask, 2>, Points> linesThrough{};
  // The identity first.
  std::array<Permutation, SymmetryCount> symmetries{};
  // compose[g][h]: the symmetry that applies h, then g.
  std::array<std::array<std::uint8_t, SymmetryCount>, SymmetryCount> compose{};
  // A symmetry moves the points of each ring (a byte of a mask: points 1 to 8, 9 to 16 and
  // 17 to 24) in one of eight ways, alike on every ring, and keeps the first and the third
  // ring or exchanges them. For each way, the image of a ring's byte and the symmetry that
  // keeps the rings [0] or exchanges them [1]; for each symmetry, its way and where the first
  // ring goes (bit 0 or 16). The tables are small enough for a core's nearest cache.
  static constexpr int RingWays = 8;
  std::array<std::array<std::uint8_t, 256>, RingWays> ringImages{};
  std::array<std::array<std::uint8_t, 2>, RingWays> symmetryOfWay{};
  std::array<std::uint8_t, SymmetryCount> wayOf{};
  std::array<std::uint8_t, SymmetryCount> firstRingAt{};

  Mask apply(int symmetry, Mask set) const {
    const auto s = static_cast<std::size_t>(symmetry);
    const auto& images = ringImages[wayOf[s]];
    const unsigned first = firstRingAt[s];
    return Mask{images[set & 0xFF]} << first | Mask{images[(set >> 8) & 0xFF]} << 8 |
           Mask{images[set >> 16]} << (16 - first);
  }
  // The smallest image of a set, shifted up by four bits, and the first symmetry that gives
  // it in the low four: each way's ring images serve two symmetries.
  std::uint32_t smallestImage(Mask set) const {
    std::uint32_t best = ~std::uint32_t{0};
    for (std::size_t way = 0; way < RingWays; ++way) {
      const auto& images = ringImages[way];
      const std::uint32_t first = images[set & 0xFF];
      const std::uint32_t middle = std::uint32_t{images[(set >> 8) & 0xFF]} << 8;
      const std::uint32_t third = images[set >> 16];
      best = std::min(best, (third << 16 | middle | first) << 4 | symmetryOfWay[way][0]);
      best = std::min(best, (first << 16 | middle | third) << 4 | symmetryOfWay[way][1]);
    }
    return best;
  }
  bool hasMill(Mask set) const {
    // Every line looked at, without a branch to guess, which the compiler does side by side.
    unsigned mills = 0;
    for (const Mask line : lines) {
      mills |= (set & line) == line ? 1U : 0U;
    }
    return mills != 0;
  }
  // Whether `set` holds a mill through the point of bit index `bit`.
  bool millThrough(Mask set, int bit) const {
    const auto& two = linesThrough[static_cast<std::size_t>(bit)];
    return (set & two[0]) == two[0] || (set & two[1]) == two[1];
  }
  // Points that would complete a line on which `set` holds two points and the third is in
  // `free`.
  Mask completions(Mask set, Mask free) const;
};

const Geometry& geometry();

// Every permutation of the points that keeps the joined pairs and the mill lines, found by
// search rather than listed.
std::vector<Permutation> boardSymmetries();

}  // namespace mill::solver
