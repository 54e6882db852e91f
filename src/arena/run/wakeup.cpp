/*
 * Puts waiting threads to sleep in the kernel on the epoch word itself, so a change made between
 * reading the epoch and sleeping is not lost.
 */
#include "arena/run/wakeup.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace mill::arena {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

long futex(std::atomic<std::uint32_t>* word, int operation, std::uint32_t value,
           const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), operation | FUTEX_PRIVATE_FLAG,
                 value, timeout, nullptr, 0);
}

}  // namespace

void Wakeup::wait(std::uint32_t seen, std::chrono::nanoseconds timeout) {
  constexpr long NanosecondsPerSecond = 1'000'000'000;
  const auto nanoseconds = timeout.count();
  // FUTEX_WAIT takes a relative time: 50 ms becomes 0 s and 50,000,000 ns.
  const timespec relative{static_cast<time_t>(nanoseconds / NanosecondsPerSecond),
                          static_cast<long>(nanoseconds % NanosecondsPerSecond)};
  // Counted before the kernel compares the epoch with `seen`: a notify that finds no sleepers has
  // already raised the epoch, so the wait returns at once.
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  futex(&epoch_, FUTEX_WAIT, seen, &relative);
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void Wakeup::notify() {
  epoch_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    futex(&epoch_, FUTEX_WAKE, INT_MAX, nullptr);
  }
}

}  // namespace mill::arena
