#include "solver/index.h"

#include <array>
#include <stdexcept>

#include "solver/parallel.h"

namespace mill::solver {

CanonicalSets::CanonicalSets(int size) : size_(size) {
  if (size < 0 || size > Points) {
    throw std::invalid_argument("a set of points has 0 to 24 points");
  }
  const Geometry& g = geometry();
  byRank_.assign(binomial(Points, size), NoClass);
  Mask set = (Mask{1} << size) - 1;
  for (std::uint32_t rank = 0; rank < byRank_.size(); ++rank, set = nextCombination(set)) {
    if (g.hasMill(set)) {
      continue;
    }
    Mask smallest = set;
    int towards = 0;
    std::uint16_t fixing = 0;
    for (int s = 0; s < SymmetryCount; ++s) {
      const Mask image = g.apply(s, set);
      if (image < smallest) {
        smallest = image;
        towards = s;
      }
      if (image == set) {
        fixing = static_cast<std::uint16_t>(fixing | 1U << s);
      }
    }
    std::uint32_t index;
    if (smallest == set) {
      index = static_cast<std::uint32_t>(sets_.size());
      sets_.push_back(set);
      stabilisers_.push_back(fixing);
    } else {
      // Smaller masks come first, so the representative has its number already.
      index = byRank_[rankWithin(smallest, AllPoints)] >> 4;
    }
    byRank_[rank] = index << 4 | static_cast<std::uint32_t>(towards);
    ++allSets_;
    if (size == 0) {
      break;
    }
  }
}

CanonicalPair canonicalPair(const CanonicalSets& ownSets, Mask own, Mask opp) {
  const Geometry& g = geometry();
  const CanonicalSets::Found found = ownSets.find(own);
  if (found.index < 0) {
    return {-1, 0, 0};
  }
  Mask best = g.apply(found.symmetry, opp);
  const std::uint16_t fixing = ownSets.stabiliser(found.index);
  if (fixing == 1) {
    return {found.index, best, 1};
  }
  int count = 0;
  const Mask first = best;
  for (int s = 0; s < SymmetryCount; ++s) {
    if ((fixing >> s & 1U) == 0) {
      continue;
    }
    const Mask image = g.apply(s, first);
    if (image < best) {
      best = image;
      count = 0;
    }
    if (image == best) {
      ++count;
    }
  }
  return {found.index, best, count};
}

PairIndex::Spread::Spread(Mask space) {
  int points[Points];
  int n = 0;
  for (int bit = 0; bit < Points; ++bit) {
    if ((space >> bit & 1U) != 0) {
      points[n++] = bit;
    }
  }
  for (int byte = 0; byte < 3; ++byte) {
    for (Mask value = 0; value < 256; ++value) {
      Mask spread = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int at = byte * 8 + bit;
        if ((value >> bit & 1U) != 0 && at < n) {
          spread |= Mask{1} << points[at];
        }
      }
      bytes[byte][value] = spread;
    }
  }
}

PairIndex::PairIndex(const CanonicalSets& ownSets, int oppSize)
    : ownSets_(&ownSets), oppSize_(oppSize) {
  const int room = Points - ownSets.size();
  const std::uint32_t codes = binomial(room, oppSize);
  words_ = (codes + 63) / 64;
  if (oppSize > room) {
    throw std::invalid_argument("more stones than empty points");
  }
  compact_.resize(words_ * 64);
  Mask compact = (Mask{1} << oppSize) - 1;
  for (std::uint32_t code = 0; code < codes; ++code, compact = nextCombination(compact)) {
    compact_[code] = compact;
    if (oppSize == 0) {
      break;
    }
  }
  const auto owners = static_cast<std::size_t>(ownSets.count());
  bits_.assign(owners * words_, 0);
  std::vector<std::uint64_t> millFree(owners, 0);
  const Geometry& g = geometry();
  parallelFor(owners, 16, [&](std::size_t owner, unsigned) {
    const Mask own = ownSets.set(static_cast<int>(owner));
    const std::uint16_t fixing = ownSets.stabiliser(static_cast<int>(owner));
    const Spread spread(AllPoints & ~own);
    std::uint64_t* bits = &bits_[owner * words_];
    for (std::uint32_t code = 0; code < codes; ++code) {
      const Mask opp = spread(compact_[code]);
      if (g.hasMill(opp)) {
        continue;
      }
      ++millFree[owner];
      bool smallest = true;
      for (int s = 1; s < SymmetryCount && smallest; ++s) {
        smallest = (fixing >> s & 1U) == 0 || g.apply(s, opp) >= opp;
      }
      if (smallest) {
        bits[code / 64] |= std::uint64_t{1} << (code % 64);
      }
    }
  });
  prefix_.resize(bits_.size());
  std::uint64_t total = 0;
  for (std::size_t w = 0; w < bits_.size(); ++w) {
    prefix_[w] = static_cast<std::uint32_t>(total);
    total += static_cast<std::uint64_t>(std::popcount(bits_[w]));
  }
  if (total > 0xFFFFFFFFULL) {
    throw std::length_error("too many positions for 32-bit numbers");
  }
  total_ = static_cast<std::uint32_t>(total);
  for (std::size_t owner = 0; owner < owners; ++owner) {
    const int orbit = SymmetryCount / std::popcount(ownSets.stabiliser(static_cast<int>(owner)));
    allPositions_ += millFree[owner] * static_cast<std::uint64_t>(orbit);
  }
}

}  // namespace mill::solver
