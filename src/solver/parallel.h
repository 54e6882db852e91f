// Work spread over every core: items handed out in chunks to one thread per core.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mill::solver {

inline unsigned threadCount() {
  return std::max(1U, std::thread::hardware_concurrency());
}

// Calls work(item, thread) for every item in [0, count), `chunk` items at a time per thread;
// `thread` numbers the threads from 0 to threadCount() - 1.
template <typename Work>
void parallelFor(std::size_t count, std::size_t chunk, Work&& work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&](unsigned thread) {
    try {
      for (;;) {
        const std::size_t first = next.fetch_add(chunk);
        if (first >= count) {
          return;
        }
        const std::size_t last = std::min(count, first + chunk);
        for (std::size_t item = first; item < last; ++item) {
          work(item, thread);
        }
      }
    } catch (...) {
      const std::lock_guard lock(failureLock);
      failure = std::current_exception();
      next = count;
    }
  };
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>(threadCount(), (count + chunk - 1) / std::max<std::size_t>(chunk, 1)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back(run, t);
  }
  run(0);
  for (std::thread& thread : pool) {
    thread.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace mill::solver
