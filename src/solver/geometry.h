// The board as bit masks for the solver: one bit per point (bit p - 1 for point p), the
// neighbours of every point, the mill lines, and the permutations of the points that keep
// both the joined pairs and the mill lines.
#pragma once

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
  // The image of a mask under a symmetry, byte by byte.
  std::array<std::array<std::array<Mask, 256>, 3>, SymmetryCount> byteImages{};

  Mask apply(int symmetry, Mask set) const {
    const auto& images = byteImages[static_cast<std::size_t>(symmetry)];
    return images[0][set & 0xFF] | images[1][(set >> 8) & 0xFF] | images[2][set >> 16];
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
