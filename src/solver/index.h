// Numbering of positions: ranks of stone sets, sets up to the board's symmetries, and a dense
// numbering of the positions of the moving phase.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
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
  return ripple | (((m ^ ripple) >> 2) >> std::countr_zero(m));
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

// The subset of `space` with `size` points and rank `rank` (the inverse of rankWithin).
Mask unrankWithin(std::uint32_t rank, int size, Mask space);

// Places the low bits of `compact` on the points of `space`, in order.
Mask deposit(Mask compact, Mask space);

// Mill-free sets of one size up to the board's symmetries. The representative of each class
// is its smallest mask; representatives are numbered in increasing order.
class CanonicalSets {
 public:
  // Finds the classes by going through every set of the size.
  explicit CanonicalSets(int size);
  // Classes found before, as sets() and stabilisers() give them (a table file keeps them);
  // the spans must outlive this. Throws std::invalid_argument when they cannot be such.
  CanonicalSets(int size, std::span<const Mask> sets, std::span<const std::uint16_t> stabilisers);

  int size() const { return size_; }
  int count() const { return static_cast<int>(sets_.size()); }
  Mask set(int index) const { return sets_[static_cast<std::size_t>(index)]; }
  // The symmetries that map the representative onto itself, one bit each.
  std::uint16_t stabiliser(int index) const {
    return stabilisers_[static_cast<std::size_t>(index)];
  }
  std::span<const Mask> sets() const { return sets_; }
  std::span<const std::uint16_t> stabilisers() const { return stabilisers_; }
  // Every mill-free set of this size, each symmetric copy counted.
  std::uint64_t allSets() const { return allSets_; }

  struct Found {
    int index;     // the class, or -1 for a set holding a mill
    int symmetry;  // a symmetry taking the set to the representative
  };
  Found find(Mask set) const {
    const Geometry& g = geometry();
    if (g.hasMill(set)) {
      return {-1, 0};
    }
    const std::uint32_t smallest = g.smallestImage(set);
    return {indexOf(smallest >> 4), static_cast<int>(smallest & 15)};
  }

 private:
  void makeLookup();
  // The number of a representative, or -1 for a set that is none.
  int indexOf(Mask representative) const {
    const auto last = static_cast<std::uint32_t>(slotSets_.size() - 1);
    for (std::uint32_t slot = (representative * 0x9E3779B1U) >> slotShift_;;
         slot = (slot + 1) & last) {
      if (slotSets_[slot] == representative) {
        return slotNumbers_[slot];
      }
      if (slotSets_[slot] == NoSet) {
        return -1;
      }
    }
  }

  static constexpr Mask NoSet = ~Mask{0};
  int size_;
  // The classes when found here; sets_ and stabilisers_ show them, or those given.
  std::vector<Mask> computedSets_;
  std::vector<std::uint16_t> computedStabilisers_;
  std::span<const Mask> sets_;
  std::span<const std::uint16_t> stabilisers_;
  // An open-addressed table of the representatives (NoSet where none is) and their numbers,
  // small enough to stay in a core's cache.
  std::vector<Mask> slotSets_;
  std::vector<std::uint16_t> slotNumbers_;
  int slotShift_ = 0;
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
// the own set's stabiliser. The opponent's sets of an own set go by their rank among the
// subsets of the empty points (their code), 64 codes a word; a position's number is the
// count of numbered positions before its word, kept for each word, plus those before it in
// its word. Which codes of a word are numbered follows from the mill lines on the empty
// points, except for the few own sets that symmetries map onto themselves, whose words are
// kept.
class PairIndex {
 public:
  // Numbers the positions, for solving.
  PairIndex(const CanonicalSets& ownSets, int oppSize);
  // The numbering as prefix() and stabilisedWords() give it (a table file keeps them) for
  // `size` positions; the spans must outlive this. Throws std::invalid_argument when they
  // have the wrong sizes.
  PairIndex(const CanonicalSets& ownSets, int oppSize, std::span<const std::uint32_t> prefix,
            std::span<const std::uint64_t> stabilisedWords, std::uint32_t size);

  // Words of codes for each own set.
  static std::size_t wordsPerSet(int ownSize, int oppSize);

  const CanonicalSets& ownSets() const { return *ownSets_; }
  std::uint64_t size() const { return total_; }
  // Every such position with each symmetric copy counted, counted anew on each call.
  std::uint64_t allPositions() const;
  std::uint32_t begin(int ownIndex) const {
    return prefix_[static_cast<std::size_t>(ownIndex) * words_];
  }
  std::uint32_t end(int ownIndex) const {
    return ownIndex + 1 < ownSets_->count() ? begin(ownIndex + 1) : total_;
  }
  // The number of a position given as its representative.
  std::uint32_t number(int ownIndex, Mask opp) const {
    const Mask space = AllPoints & ~ownSets_->set(ownIndex);
    const std::uint32_t code = rankWithin(opp, space);
    const std::size_t word = code / 64;
    const std::uint64_t below = (std::uint64_t{1} << (code % 64)) - 1;
    return prefix_[static_cast<std::size_t>(ownIndex) * words_ + word] +
           static_cast<std::uint32_t>(std::popcount(Codes(*this, ownIndex).numbered(word) & below));
  }
  // Calls visit(number, opp) for each position of one own set, in number order.
  template <typename Visit>
  void forEach(int ownIndex, Visit&& visit) const {
    const Codes codes(*this, ownIndex);
    const Spread spread(AllPoints & ~ownSets_->set(ownIndex));
    std::uint32_t number = begin(ownIndex);
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint64_t word = codes.numbered(w);
      while (word != 0) {
        const int bit = std::countr_zero(word);
        word &= word - 1;
        visit(number++, spread(compact_[w * 64 + static_cast<std::size_t>(bit)]));
      }
    }
  }

  // What the second constructor takes: for every own set, the number of the first position
  // numbered in each of its words; and for each own set whose stabiliser is more than the
  // identity, in order, its words.
  std::span<const std::uint32_t> prefix() const { return prefix_; }
  std::span<const std::uint64_t> stabilisedWords() const { return stabilisedWords_; }

 private:
  // The codes of one own set, a word at a time.
  class Codes {
   public:
    Codes(const PairIndex& index, int ownIndex);
    // The codes of opponent's sets without a mill.
    std::uint64_t millFree(std::size_t word) const {
      std::uint64_t bits = word + 1 == words_ ? lastWord_ : ~std::uint64_t{0};
      for (int line = 0; line < lineCount_; ++line) {
        bits &= ~holding_[line][word];
      }
      return bits;
    }
    // The codes that are numbered.
    std::uint64_t numbered(std::size_t word) const {
      return stabilised_ != nullptr ? stabilised_[word] : millFree(word);
    }

   private:
    std::size_t words_;
    std::uint64_t lastWord_;
    const std::uint64_t* stabilised_ = nullptr;
    // The codes that hold each mill line on the empty points.
    const std::uint64_t* holding_[LineCount];
    int lineCount_ = 0;
  };

  // Places the low bits of a compact mask on the points of `space`, in order.
  struct Spread {
    explicit Spread(Mask space);
    Mask operator()(Mask compact) const {
      return bytes[0][compact & 0xFF] | bytes[1][(compact >> 8) & 0xFF] | bytes[2][compact >> 16];
    }
    Mask bytes[3][256];
  };

  void prepare(int oppSize);

  const CanonicalSets* ownSets_;
  std::size_t words_ = 0;
  std::uint64_t lastWord_ = 0;
  // The opponent's sets among the empty points in code order, as compact masks.
  std::vector<Mask> compact_;
  // For each set of three places among the empty points, by rank, the codes that hold it.
  std::vector<std::uint64_t> holding_;
  // The own sets that symmetries map onto themselves, in order.
  std::vector<int> stabilised_;
  // The numbering when made here; prefix_ and stabilisedWords_ show it, or the one given.
  std::vector<std::uint32_t> computedPrefix_;
  std::vector<std::uint64_t> computedStabilisedWords_;
  std::span<const std::uint32_t> prefix_;
  std::span<const std::uint64_t> stabilisedWords_;
  std::uint32_t total_ = 0;
};

}  // namespace mill::solver
