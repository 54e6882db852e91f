/*
 * Publishes the games in play through slots that one worker writes and readers copy without a
 * lock. The worker wraps its stores in begin and done, which make the slot's change count odd and
 * then even again. A reader accepts a copy only if the count was even before it and unchanged
 * after it. changedSince compares these counts with the ones the reader saw last, so unchanged
 * slots cost a single load.
 */
#include "arena/run/live_boards.h"

#include <algorithm>

namespace mill::arena {

namespace {

// How often a reader tries a slot that keeps changing under it before it leaves it for its
// next look.
constexpr int CopyTries = 4;
constexpr unsigned BitsPerByte = 8;

}  // namespace

LiveBoards::LiveBoards(int slots) {
  for (int i = 0; i < slots; ++i) {
    // Slots hold atomics, which cannot be moved, so the vector keeps pointers to them.
    slots_.push_back(std::make_unique<Slot>());
  }
}

void LiveBoards::begin(Slot& slot) {
  slot.changes.store(slot.changes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // Goes with the acquire fence in copy: a reader that sees a field stored after this point also
  // sees the odd count, and drops its copy.
  std::atomic_thread_fence(std::memory_order_release);
}

void LiveBoards::done(Slot& slot) {
  // Release, so that a reader who loads this even count also sees the fields stored before it.
  slot.changes.store(slot.changes.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void LiveBoards::started(int slot, std::uint64_t match, int game, int first, int second) {
  Slot& entry = *slots_[static_cast<std::size_t>(slot)];
  begin(entry);
  entry.match.store(match, std::memory_order_relaxed);
  entry.game.store(game, std::memory_order_relaxed);
  entry.first.store(first, std::memory_order_relaxed);
  entry.second.store(second, std::memory_order_relaxed);
  entry.moveCount.store(0, std::memory_order_relaxed);
  entry.over.store(false, std::memory_order_relaxed);
  done(entry);
}

void LiveBoards::moved(int slot, std::uint8_t from, std::uint8_t to) {
  Slot& entry = *slots_[static_cast<std::size_t>(slot)];
  // Only the owning worker stores the count, so a relaxed load gives its own latest value.
  const int count = entry.moveCount.load(std::memory_order_relaxed);
  if (count >= MoveLimit) {
    return;
  }
  begin(entry);
  // Both squares share one value, `from` in the high byte: from 3 and to 17 give 3 * 256 + 17 =
  // 785. The count goes up only after the answer is in place.
  entry.answers[static_cast<std::size_t>(count)].store(
      static_cast<std::uint16_t>(from << BitsPerByte | to), std::memory_order_relaxed);
  entry.moveCount.store(count + 1, std::memory_order_relaxed);
  done(entry);
}

void LiveBoards::ended(int slot) {
  Slot& entry = *slots_[static_cast<std::size_t>(slot)];
  begin(entry);
  entry.over.store(true, std::memory_order_relaxed);
  done(entry);
}

bool LiveBoards::copy(const Slot& slot, LiveGame& game, std::uint64_t& changes) {
  changes = slot.changes.load(std::memory_order_acquire);
  if (changes % 2 == 1) {
    return false;
  }
  game.match = slot.match.load(std::memory_order_relaxed);
  game.game = slot.game.load(std::memory_order_relaxed);
  game.first = slot.first.load(std::memory_order_relaxed);
  game.second = slot.second.load(std::memory_order_relaxed);
  game.over = slot.over.load(std::memory_order_relaxed);
  game.moveCount = std::min<int>(slot.moveCount.load(std::memory_order_relaxed), MoveLimit);
  for (int k = 0; k < game.moveCount; ++k) {
    const std::uint16_t answer =
        slot.answers[static_cast<std::size_t>(k)].load(std::memory_order_relaxed);
    game.answers[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(answer >> BitsPerByte),
                                                 static_cast<std::uint8_t>(answer)};
  }
  // Keeps the field loads above from slipping behind the second look at the count, which would let
  // a torn copy pass.
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.changes.load(std::memory_order_relaxed) == changes;
}

std::vector<LiveGame> LiveBoards::changedSince(std::vector<std::uint64_t>& seen) const {
  // New entries start at 0, the count of a slot no worker has written to, so unused slots are not
  // reported.
  seen.resize(slots_.size(), 0);
  std::vector<LiveGame> changed;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]->changes.load(std::memory_order_acquire) == seen[i]) {
      continue;
    }
    LiveGame game;
    game.slot = static_cast<int>(i);
    std::uint64_t changes = 0;
    for (int attempt = 0; attempt < CopyTries; ++attempt) {
      if (copy(*slots_[i], game, changes)) {
        // Updated only with a whole copy: a slot that stayed busy for all tries still differs at
        // the next call and is looked at again.
        seen[i] = changes;
        changed.push_back(game);
        break;
      }
    }
  }
  return changed;
}

}  // namespace mill::arena
