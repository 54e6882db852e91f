// Numbering of positions: ranks of stone sets, sets up to the board's symmetries, and a dense
// numbering of the positions of the moving phase.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "solver/geometry.h"

namespace mill::solver {

// Calls visit(bit) for each set bit of `set`, lowest first.
template <typename Visit>
void eachBit(Mask set, Visit&& visit) {
  while (set != 0) {
    const int bit = std::countr_zero(set);
    set &= set - 1;
    visit(bit);
  }
}

// The next larger mask with as many bits.
inline Mask nextCombination(Mask m) {
  const Mask low = m & (~m + 1);
  const Mask ripple = m + low;
  return ripple | (((m ^ ripple) >> 2) / low);
}

// Binomial coefficients for up to 24 points.
inline constexpr auto Binomials = [] {
  std::array<std::array<std::uint32_t, Points + 1>, Points + 1> t{};
  for (std::size_t n = 0; n <= Points; ++n) {
    t[n][0] = 1;
    for (std::size_t k = 1; k <= n; ++k) {
      t[n][k] = t[n - 1][k - 1] + (k < n ? t[n - 1][k] : 0);
    }
  }
  return t;
}();

inline std::uint32_t binomial(int n, int k) {
  if (k < 0 || n < 0 || k > n || n > Points) {
    return 0;
  }
  return Binomials[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)];
}

// Rank of `set` among the subsets of `space` with as many points, in numeric order of the
// masks; `set` lies within `space`.
inline std::uint32_t rankWithin(Mask set, Mask space) {
  std::uint32_t rank = 0;
  std::size_t taken = 1;
  while (set != 0) {
    const Mask below = (set & (~set + 1)) - 1;
    set &= set - 1;
    rank += Binomials[static_cast<std::size_t>(std::popcount(space & below))][taken++];
  }
  return rank;
}

// Mill-free sets of one size up to the board's symmetries. The representative of each class
// is its smallest mask; representatives are numbered in increasing order.
class CanonicalSets {
 public:
  explicit CanonicalSets(int size);

  int size() const { return size_; }
  int count() const { return static_cast<int>(sets_.size()); }
  Mask set(int index) const { return sets_[static_cast<std::size_t>(index)]; }
  // The symmetries that map the representative onto itself, one bit each.
  std::uint16_t stabiliser(int index) const {
    return stabilisers_[static_cast<std::size_t>(index)];
  }
  // Every mill-free set of this size, each symmetric copy counted.
  std::uint64_t allSets() const { return allSets_; }

  struct Found {
    int index;     // the class, or -1 for a set holding a mill
    int symmetry;  // a symmetry taking the set to the representative
  };
  Found find(Mask set) const {
    const std::uint32_t entry = byRank_[rankWithin(set, AllPoints)];
    return entry == NoClass ? Found{-1, 0}
                            : Found{static_cast<int>(entry >> 4), static_cast<int>(entry & 15)};
  }

 private:
  static constexpr std::uint32_t NoClass = 0xFFFFFFFF;
  int size_;
  std::vector<std::uint32_t> byRank_;
  std::vector<Mask> sets_;
  std::vector<std::uint16_t> stabilisers_;
  std::uint64_t allSets_ = 0;
};

// A position (own stones, opponent's stones) moved to its representative: the own set's
// representative, and the smallest image of the opponent's set among the symmetries that
// take the own set there.
struct CanonicalPair {
  int ownIndex;  // -1 when the own set holds a mill
  Mask opp;
  int fixedBy;  // how many symmetries map the position onto itself
};
CanonicalPair canonicalPair(const CanonicalSets& ownSets, Mask own, Mask opp);

// Dense numbers for the positions whose own set is a representative of `ownSets` and whose
// opponent's set has `oppSize` points, holds no mill and is the smallest of its images under
// the own set's stabiliser.
class PairIndex {
 public:
  PairIndex(const CanonicalSets& ownSets, int oppSize);

  const CanonicalSets& ownSets() const { return *ownSets_; }
  std::uint64_t size() const { return prefix_.empty() ? 0 : total_; }
  // Every such position with each symmetric copy counted.
  std::uint64_t allPositions() const { return allPositions_; }
  std::uint32_t begin(int ownIndex) const {
    return prefix_[static_cast<std::size_t>(ownIndex) * words_];
  }
  std::uint32_t end(int ownIndex) const {
    return ownIndex + 1 < ownSets_->count() ? begin(ownIndex + 1) : total_;
  }
  // The number of a position given as its representative.
  std::uint32_t number(int ownIndex, Mask opp) const {
    const std::uint32_t code = rankWithin(opp, AllPoints & ~ownSets_->set(ownIndex));
    const std::size_t word = static_cast<std::size_t>(ownIndex) * words_ + code / 64;
    const std::uint64_t below = (std::uint64_t{1} << (code % 64)) - 1;
    return prefix_[word] + static_cast<std::uint32_t>(std::popcount(bits_[word] & below));
  }
  // Calls visit(number, opp) for each position of one own set, in number order.
  template <typename Visit>
  void forEach(int ownIndex, Visit&& visit) const {
    const Spread spread(AllPoints & ~ownSets_->set(ownIndex));
    std::uint32_t number = begin(ownIndex);
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint64_t word = bits_[static_cast<std::size_t>(ownIndex) * words_ + w];
      while (word != 0) {
        const int bit = std::countr_zero(word);
        word &= word - 1;
        visit(number++, spread(compact_[w * 64 + static_cast<std::size_t>(bit)]));
      }
    }
  }

 private:
  // Places the low bits of a compact mask on the points of `space`, in order.
  struct Spread {
    explicit Spread(Mask space);
    Mask operator()(Mask compact) const {
      return bytes[0][compact & 0xFF] | bytes[1][(compact >> 8) & 0xFF] | bytes[2][compact >> 16];
    }
    Mask bytes[3][256];
  };

  const CanonicalSets* ownSets_;
  int oppSize_;
  std::size_t words_;
  // The opponent's sets within the complement in rank order, as compact masks.
  std::vector<Mask> compact_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> prefix_;
  std::uint32_t total_ = 0;
  std::uint64_t allPositions_ = 0;
};

}  // namespace mill::solver
