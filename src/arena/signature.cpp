/*
 * Plays a fixed plan of matches and boils the text of their records down to one 64-bit number.
 * playMatches hands the records in batches to RecordHash, whose state carries over from batch to
 * batch, so where the batches are cut does not matter.
 */
#include "arena/signature.h"

#include <cstdio>

#include "arena/bench.h"
#include "arena/run/runner.h"

namespace mill::arena {

namespace {

// Every computer player against every other and against itself: a few thousand games.
constexpr std::uint64_t SignatureMatches = 100;
// Another seed or match count changes the signature even when no player has changed.
constexpr std::uint64_t SignatureSeed = 20241;

// 64-bit FNV-1a over the record lines in match order.
class RecordHash : public BatchSink {
 public:
  int take(const Batch& batch, int matches) override {
    // The end of the last match's text; `matches` must be at least 1.
    const std::size_t size = batch.recordEnds[static_cast<std::size_t>(matches - 1)];
    for (std::size_t i = 0; i < size; ++i) {
      // The cast keeps a byte above 127 from being sign-extended into the upper bits.
      hash_ = (hash_ ^ static_cast<unsigned char>(batch.records[i])) * Prime;
    }
    return matches;
  }
  std::uint64_t hash() const { return hash_; }

 private:
  static constexpr std::uint64_t Prime = 0x100000001b3ULL;
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::string playSignature() {
  RunSettings settings;
  settings.plan = benchPlan(SignatureMatches, SignatureSeed);
  settings.plan.self = true;
  settings.threads = 2;
  settings.formatRecords = true;
  RecordHash hash;
  Statistics statistics(settings.plan.teams);
  const RunEnd end = playMatches(settings, hash, statistics);
  char text[64];
  std::snprintf(text, sizeof text, "%016llx (%llu games)",
                static_cast<unsigned long long>(hash.hash()),
                static_cast<unsigned long long>(end.lastMatch * GamesPerMatch));
  return text;
}

}  // namespace mill::arena
