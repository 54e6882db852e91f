/*
 * Batch numbers come from one atomic counter whose top bit marks claiming as closed. Played
 * batches go back as pointers in slots: the release store in publish pairs with the acquire load
 * in takeIfPublished, so the taker sees the batch's contents.
 */
#include "arena/run/work_ring.h"

namespace mill::arena {

WorkRing::WorkRing(std::uint64_t batchCount, std::size_t slots)
    : batchCount_(batchCount),
      slotCount_(slots),
      slots_(std::make_unique<std::atomic<Batch*>[]>(slots)) {
  for (std::size_t i = 0; i < slotCount_; ++i) {
    slots_[i].store(nullptr, std::memory_order_relaxed);
  }
}

std::optional<std::uint64_t> WorkRing::claim() {
  std::uint64_t next = next_.load(std::memory_order_relaxed);
  // A refused claim leaves the counter untouched, which a plain add would not, so close returns
  // the exact count.
  do {
    if ((next & Closed) != 0 || next >= batchCount_) {
      return std::nullopt;
    }
  } while (!next_.compare_exchange_weak(next, next + 1, std::memory_order_relaxed));
  return next;
}

std::uint64_t WorkRing::close() {
  return next_.fetch_or(Closed, std::memory_order_relaxed) & ~Closed;
}

void WorkRing::publish(Batch* batch) {
  slots_[batch->number % slotCount_].store(batch, std::memory_order_release);
}

Batch* WorkRing::takeIfPublished(std::uint64_t number) {
  std::atomic<Batch*>& slot = slots_[number % slotCount_];
  Batch* batch = slot.load(std::memory_order_acquire);
  // With 4 slots, batches 1 and 5 share slot 1, so the number must match too.
  if (batch == nullptr || batch->number != number) {
    return nullptr;
  }
  slot.store(nullptr, std::memory_order_relaxed);
  return batch;
}

void WorkRing::finish() {
  finished_.store(true, std::memory_order_release);
}

}  // namespace mill::arena
