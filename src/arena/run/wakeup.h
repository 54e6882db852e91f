// Lets a thread sleep until another says something changed, or until a timeout: an event
// count on a futex. A notify costs an atomic increment and, only when someone sleeps, one
// system call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace mill::arena {

class Wakeup {
 public:
  // Read before checking the condition waited for; hand it to wait.
  std::uint32_t epoch() const { return epoch_.load(std::memory_order_seq_cst); }
  // Sleeps unless notify was called since `seen` was read; returns after the timeout at the
  // latest (and now and then for no reason: check the condition again).
  void wait(std::uint32_t seen, std::chrono::nanoseconds timeout);
  void notify();

 private:
  std::atomic<std::uint32_t> epoch_{0};
  std::atomic<int> sleepers_{0};
};

}  // namespace mill::arena
