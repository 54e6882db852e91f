/*
 * Turns positions into dense numbers in two stages: own sets are reduced to one representative per
 * symmetry class, then the opponent's sets are numbered for each representative. CanonicalSets
 * holds the representatives with their stabilisers and a hash table to find them; PairIndex builds
 * on it and keeps a pointer to it, so the CanonicalSets must outlive the PairIndex. Both can
 * compute their tables in parallel or take them ready made as spans, and the read methods go
 * through the spans either way. Everything relies on rank order being the numeric order of the
 * masks, which unrankWithin(), rankWithin() and nextCombination() share.
 */
#include "solver/index.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <stdexcept>
#include <vector>

#include "solver/parallel.h"

namespace mill::solver {

namespace {

// The sets of one size are classified in chunks of this many ranks, a chunk at a time.
constexpr std::uint32_t RankChunk = 1 << 14;

}  // namespace

// Picks the highest point first: the largest c with binomial(c, taken) <= rank, then goes on with
// the remainder. For rank 4 and size 2, c stops at 3 since binomial(3, 2) = 3 and binomial(4, 2) =
// 6; the remaining 1 gives c = 1, so compact is binary 1010. The rank must be below the number of
// such subsets, because binomial() returns 0 beyond 24 points and the inner loop would not end.
Mask unrankWithin(std::uint32_t rank, int size, Mask space) {
  Mask compact = 0;
  for (int taken = size; taken > 0; --taken) {
    int c = taken - 1;
    while (binomial(c + 1, taken) <= rank) {
      ++c;
    }
    rank -= binomial(c, taken);
    compact |= Mask{1} << c;
  }
  return deposit(compact, space);
}

// Each step uses up the lowest point of space, whether or not the matching bit of compact is set.
// Compact 101 on space 11010 takes bits 1 and 4 and gives 10010. Bits of compact beyond the points
// of space add nothing.
Mask deposit(Mask compact, Mask space) {
  Mask spread = 0;
  while (compact != 0) {
    if ((compact & 1U) != 0) {
      spread |= space & (~space + 1);
    }
    compact >>= 1;
    space &= space - 1;
  }
  return spread;
}

CanonicalSets::CanonicalSets(int size) : size_(size) {
  if (size < 0 || size > Points) {
    throw std::invalid_argument("a set of points has 0 to 24 points");
  }
  const Geometry& g = geometry();
  const std::uint32_t ranks = binomial(Points, size);
  const std::size_t chunks = (ranks + RankChunk - 1) / RankChunk;
  // The representatives of each chunk of ranks, with their stabilisers.
  std::vector<std::vector<Mask>> sets(chunks);
  std::vector<std::vector<std::uint16_t>> stabilisers(chunks);
  // Each chunk writes only to its own vectors, so the workers need no lock. Joining the chunks in
  // order afterwards gives the increasing order of representatives, however the work was
  // scheduled.
  parallelFor(chunks, 1, [&](std::size_t chunk, unsigned) {
    const auto first = static_cast<std::uint32_t>(chunk * RankChunk);
    const std::uint32_t last = std::min(ranks, first + RankChunk);
    Mask set = unrankWithin(first, size, AllPoints);
    for (std::uint32_t rank = first;; set = nextCombination(set)) {
      if (!g.hasMill(set)) {
        // Bit 0 stands for the identity, which fixes every set. The loop stops at the first
        // smaller image, and the incomplete stabiliser is then dropped along with the set.
        std::uint16_t fixing = 1;
        bool smallest = true;
        for (int s = 1; s < SymmetryCount && smallest; ++s) {
          const Mask image = g.apply(s, set);
          smallest = image >= set;
          fixing = static_cast<std::uint16_t>(fixing | (image == set ? 1U << s : 0U));
        }
        if (smallest) {
          sets[chunk].push_back(set);
          stabilisers[chunk].push_back(fixing);
        }
      }
      // Leaves before nextCombination() runs for the last rank. This matters for size 0, where the
      // mask is 0 and nextCombination() would shift by 32 bits.
      if (++rank == last) {
        break;
      }
    }
  });
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    computedSets_.insert(computedSets_.end(), sets[chunk].begin(), sets[chunk].end());
    computedStabilisers_.insert(computedStabilisers_.end(), stabilisers[chunk].begin(),
                                stabilisers[chunk].end());
  }
  sets_ = computedSets_;
  stabilisers_ = computedStabilisers_;
  makeLookup();
}

CanonicalSets::CanonicalSets(int size, std::span<const Mask> sets,
                             std::span<const std::uint16_t> stabilisers)
    : size_(size), sets_(sets), stabilisers_(stabilisers) {
  if (size < 0 || size > Points || sets.size() != stabilisers.size() ||
      sets.size() > binomial(Points, size)) {
    throw std::invalid_argument("not the classes of a size of set");
  }
  // Strictly increasing masks also rule out duplicates. Requiring the identity bit keeps the
  // popcount that makeLookup() divides by from being zero.
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (std::popcount(sets[i]) != size || (sets[i] & ~AllPoints) != 0 ||
        (i > 0 && sets[i - 1] >= sets[i]) || (stabilisers[i] & 1U) == 0) {
      throw std::invalid_argument("representatives out of order or of the wrong size");
    }
  }
  makeLookup();
}

void CanonicalSets::makeLookup() {
  // Numbers fit 16 bits: no size of set has more than 38,758 classes.
  if (sets_.size() > 0x10000) {
    throw std::length_error("too many classes of sets");
  }
  // More slots than classes, so at least one stays empty and the probing in indexOf() ends for an
  // unknown set. The minimum of 2 keeps the shift below 32 bits. For example, 1000 classes ask for
  // 1500 slots and get 2048, with a shift of 21.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(sets_.size() * 3 / 2, 2));
  slotSets_.assign(slots, NoSet);
  slotNumbers_.assign(slots, 0);
  slotShift_ = 32 - std::countr_zero(slots);
  const auto last = static_cast<std::uint32_t>(slots - 1);
  for (std::size_t i = 0; i < sets_.size(); ++i) {
    // The multiplier, shift and step to the next slot must match indexOf(), or entries will not be
    // found.
    std::uint32_t slot = (sets_[i] * 0x9E3779B1U) >> slotShift_;
    while (slotSets_[slot] != NoSet) {
      slot = (slot + 1) & last;
    }
    slotSets_[slot] = sets_[i];
    slotNumbers_[slot] = static_cast<std::uint16_t>(i);
    // A class has as many sets as there are symmetries divided by those that fix its
    // representative: a stabiliser of two symmetries means 16 / 2 = 8 sets.
    allSets_ += static_cast<std::uint64_t>(SymmetryCount / std::popcount(stabilisers_[i]));
  }
}

// Symmetries taking the own set to its representative differ only by members of the stabiliser.
// One of them from find(), followed by each member in turn, therefore covers all candidates for
// the opponent's image. Only the own set is tested for a mill.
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
  // Images are taken from this fixed start, not from the changing best, so that each member of the
  // stabiliser counts once. Images 9, 5, 9, 5 end with best 5 and count 2, and two symmetries then
  // fix the position.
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

// Fills three tables of 256 entries so that a compact mask is placed with three lookups. Each
// value extends a smaller one already done: entry 6 is entry 4 plus the point for bit 1. Places
// beyond the points of space stay 0.
PairIndex::Spread::Spread(Mask space) {
  Mask points[Points] = {};
  int n = 0;
  eachBit(space, [&](int bit) { points[n++] = Mask{1} << bit; });
  for (int byte = 0; byte < 3; ++byte) {
    bytes[byte][0] = 0;
    for (Mask value = 1; value < 256; ++value) {
      // The value without its lowest bit, and the point of that bit.
      bytes[byte][value] =
          bytes[byte][value & (value - 1)] | points[byte * 8 + std::countr_zero(value)];
    }
  }
}

// Holds pointers into the index's tables, so it must not outlive them. An own set with a larger
// stabiliser is listed in stabilised_, which is sorted, so the binary search gives its slot
// exactly.
PairIndex::Codes::Codes(const PairIndex& index, int ownIndex)
    : words_(index.words_), lastWord_(index.lastWord_) {
  const CanonicalSets& sets = *index.ownSets_;
  if (sets.stabiliser(ownIndex) != 1) {
    const auto slot = static_cast<std::size_t>(
        std::lower_bound(index.stabilised_.begin(), index.stabilised_.end(), ownIndex) -
        index.stabilised_.begin());
    stabilised_ = &index.stabilisedWords_[slot * words_];
  }
  if (index.holding_.empty()) {
    return;
  }
  const Mask own = sets.set(ownIndex);
  const Mask space = AllPoints & ~own;
  // A line touching an own stone cannot be a mill of the opponent. For the others, the rank of the
  // line among the empty points selects its row of codes.
  for (const Mask line : geometry().lines) {
    if ((line & own) == 0) {
      holding_[lineCount_++] = &index.holding_[rankWithin(line, space) * words_];
    }
  }
}

std::size_t PairIndex::wordsPerSet(int ownSize, int oppSize) {
  return (binomial(Points - ownSize, oppSize) + 63) / 64;
}

void PairIndex::prepare(int oppSize) {
  const int room = Points - ownSets_->size();
  if (oppSize < 0 || oppSize > room) {
    throw std::invalid_argument("more stones than empty points");
  }
  const std::uint32_t codes = binomial(room, oppSize);
  words_ = wordsPerSet(ownSets_->size(), oppSize);
  // Masks off the unused bits of the last word. With 3 own and 3 opposing stones there are 1330
  // codes in 21 words, and the last word uses its low 50 bits.
  lastWord_ = codes % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (codes % 64)) - 1;
  compact_.resize(words_ * 64);
  Mask compact = (Mask{1} << oppSize) - 1;
  for (std::uint32_t code = 0; code < codes; ++code, compact = nextCombination(compact)) {
    compact_[code] = compact;
    // The loop's step would call nextCombination() on 0 before the end test. The empty set is the
    // only code here.
    if (oppSize == 0) {
      break;
    }
  }
  // A mill line on empty points rules out every opponent's set that holds it. Each code is
  // entered for every three of its places.
  if (oppSize >= 3) {
    holding_.assign(binomial(room, 3) * words_, 0);
    for (std::uint32_t code = 0; code < codes; ++code) {
      int places[Points];
      int n = 0;
      eachBit(compact_[code], [&](int bit) { places[n++] = bit; });
      const std::uint64_t bit = std::uint64_t{1} << (code % 64);
      for (int c = 2; c < n; ++c) {
        for (int b = 1; b < c; ++b) {
          // The rank of three places a < b < c is binomial(c, 3) + binomial(b, 2) + a, the same as
          // rankWithin() gives, so Codes can find the row. Places 0, 2 and 3 have rank 1 + 1 + 0 =
          // 2.
          const std::uint32_t upper = binomial(places[c], 3) + binomial(places[b], 2);
          for (int a = 0; a < b; ++a) {
            holding_[(upper + static_cast<std::uint32_t>(places[a])) * words_ + code / 64] |= bit;
          }
        }
      }
    }
  }
  // Going through the owners in order keeps stabilised_ sorted, as the binary search in Codes
  // needs, and fixes the layout of the stabilised words.
  for (int owner = 0; owner < ownSets_->count(); ++owner) {
    if (ownSets_->stabiliser(owner) != 1) {
      stabilised_.push_back(owner);
    }
  }
}

PairIndex::PairIndex(const CanonicalSets& ownSets, int oppSize) : ownSets_(&ownSets) {
  prepare(oppSize);
  const auto owners = static_cast<std::size_t>(ownSets.count());
  computedPrefix_.resize(owners * words_);
  computedStabilisedWords_.resize(stabilised_.size() * words_);
  // Set before any Codes is made, since its constructor takes pointers through this span.
  stabilisedWords_ = computedStabilisedWords_;
  // Where symmetries map the own set onto itself, only the smallest of the opponent's sets
  // they map onto each other is numbered.
  const Geometry& g = geometry();
  parallelFor(stabilised_.size(), 4, [&](std::size_t slot, unsigned) {
    const int owner = stabilised_[slot];
    const std::uint16_t fixing = ownSets.stabiliser(owner);
    const Codes codes(*this, owner);
    const Spread spread(AllPoints & ~ownSets.set(owner));
    std::uint64_t* words = &computedStabilisedWords_[slot * words_];
    for (std::size_t w = 0; w < words_; ++w) {
      // The words behind numbered() are still being written for this owner, so the codes must come
      // from millFree().
      std::uint64_t word = codes.millFree(w);
      for (std::uint64_t rest = word; rest != 0; rest &= rest - 1) {
        const int bit = std::countr_zero(rest);
        const Mask opp = spread(compact_[w * 64 + static_cast<std::size_t>(bit)]);
        for (int s = 1; s < SymmetryCount; ++s) {
          if ((fixing >> s & 1U) != 0 && g.apply(s, opp) < opp) {
            word &= ~(std::uint64_t{1} << bit);
            break;
          }
        }
      }
      words[w] = word;
    }
  });
  // Counts within each own set first, which can run in parallel. The starts need the counts of all
  // earlier sets, so they are summed in sequence and added to the prefixes afterwards.
  std::vector<std::uint32_t> numbered(owners, 0);
  parallelFor(owners, 64, [&](std::size_t owner, unsigned) {
    const Codes codes(*this, static_cast<int>(owner));
    std::uint32_t count = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      computedPrefix_[owner * words_ + w] = count;
      count += static_cast<std::uint32_t>(std::popcount(codes.numbered(w)));
    }
    numbered[owner] = count;
  });
  std::vector<std::uint32_t> starts(owners);
  std::uint64_t total = 0;
  for (std::size_t owner = 0; owner < owners; ++owner) {
    // The check below has kept the total of earlier rounds within 32 bits, so this cast loses
    // nothing. Counts of 5, 3 and 4 give starts 0, 5 and 8 and a total of 12.
    starts[owner] = static_cast<std::uint32_t>(total);
    total += numbered[owner];
    if (total > 0xFFFFFFFFULL) {
      throw std::length_error("too many positions for 32-bit numbers");
    }
  }
  total_ = static_cast<std::uint32_t>(total);
  parallelFor(owners, 256, [&](std::size_t owner, unsigned) {
    for (std::size_t w = 0; w < words_; ++w) {
      computedPrefix_[owner * words_ + w] += starts[owner];
    }
  });
  prefix_ = computedPrefix_;
}

PairIndex::PairIndex(const CanonicalSets& ownSets, int oppSize,
                     std::span<const std::uint32_t> prefix,
                     std::span<const std::uint64_t> stabilisedWords, std::uint32_t size)
    : ownSets_(&ownSets), prefix_(prefix), stabilisedWords_(stabilisedWords), total_(size) {
  // Rebuilds the tables that are not handed in, and must come before the size check, which uses
  // words_ and stabilised_.
  prepare(oppSize);
  if (prefix.size() != static_cast<std::size_t>(ownSets.count()) * words_ ||
      stabilisedWords.size() != stabilised_.size() * words_) {
    throw std::invalid_argument("a numbering of positions of the wrong size");
  }
}

// Uses all mill-free codes, not just the numbered ones, because positions merged by the stabiliser
// count separately here. Multiplying by the size of the own set's class then covers its symmetric
// copies.
std::uint64_t PairIndex::allPositions() const {
  std::atomic<std::uint64_t> all{0};
  parallelFor(static_cast<std::size_t>(ownSets_->count()), 64, [&](std::size_t owner, unsigned) {
    const Codes codes(*this, static_cast<int>(owner));
    std::uint64_t millFree = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      millFree += static_cast<std::uint64_t>(std::popcount(codes.millFree(w)));
    }
    const int orbit = SymmetryCount / std::popcount(ownSets_->stabiliser(static_cast<int>(owner)));
    // Relaxed order is enough, as only the sum matters and no other data is passed through it.
    all.fetch_add(millFree * static_cast<std::uint64_t>(orbit), std::memory_order_relaxed);
  });
  return all.load();
}

}  // namespace mill::solver
