// The ordered work of a run: workers claim batch numbers one after another and publish each
// batch they have played in a fixed ring of slots indexed by batch number; the collecting
// thread takes the batches from the ring in order. Nothing here takes a lock.
//
// A worker claims a number only when one of its own batches is free (taken), so that the
// batches claimed and not yet taken never outnumber the slots: a worker never waits for a
// slot, and a slot never holds two batches.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "arena/run/batch.h"
#include "arena/run/wakeup.h"

namespace mill::arena {

class WorkRing {
 public:
  // Batches numbered 0 .. batchCount - 1; `slots` at least the batches all workers can hold.
  WorkRing(std::uint64_t batchCount, std::size_t slots);

  std::uint64_t batchCount() const { return batchCount_; }

  // The next batch number to play, or nullopt when all are claimed or claiming is closed.
  std::optional<std::uint64_t> claim();
  // No number is claimed any more; returns how many were.
  std::uint64_t close();

  // A worker hands in a played batch. The collecting thread looks for it within
  // CollectInterval; a worker that cannot go on before it is taken says so on `published`.
  void publish(Batch* batch);
  // The collecting thread: batch `number` if it has been handed in (and clears its slot).
  Batch* takeIfPublished(std::uint64_t number);

  // How long the collecting thread sleeps at most between looks: no worker wakes it for
  // each batch, and each worker holds enough batches to go on for several of these.
  static constexpr std::chrono::microseconds CollectInterval{1000};

  // The collecting thread sleeps on this for batches to be handed in (each worker sleeps on
  // its own, for its batches to be taken).
  Wakeup published;

  // Set once the collecting thread takes no more batches; then every worker is to be told.
  void finish();
  bool finished() const { return finished_.load(std::memory_order_acquire); }

 private:
  static constexpr std::uint64_t Closed = std::uint64_t{1} << 63;

  std::uint64_t batchCount_;
  std::size_t slotCount_;
  std::unique_ptr<std::atomic<Batch*>[]> slots_;
  alignas(64) std::atomic<std::uint64_t> next_{0};
  alignas(64) std::atomic<bool> finished_{false};
};

}  // namespace mill::arena
