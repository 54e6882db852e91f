// The threads a coordinator keeps beside its own: the pool that checks the results as they
// come and writes the batches placed with the run's sink, the reader that takes results off
// the queue, and the events its own thread waits for, which both tell.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "arena/queue/chunk.h"
#include "arena/queue/redis.h"

namespace mill::arena::queue {

// Results read off the queue at a time; read and not yet taken by the coordinator's thread
// at most; and how long the reading thread waits for more at a time (it looks whether to
// stop in between).
constexpr int ResultsPerRead = 16;
constexpr std::size_t ResultsWaiting = 2 * ResultsPerRead;
constexpr int ReaderWaitMs = 20;

// Told whenever a check or a write ends and whenever results come.
class CoordinatorEvents {
 public:
  void tell() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    wake_.notify_all();
  }
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Waits up to `most` for an event after the first `seen`.
  void waitForMore(std::uint64_t seen, std::chrono::milliseconds most) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, most, [&] { return count_ != seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t count_ = 0;
};

// The coordinator's own threads: they check the results as they come, and write the
// batches placed with the sink, those first, since the run takes its matches in order.
class CheckPool {
 public:
  using Check = std::packaged_task<std::variant<CheckedChunk, std::string>()>;

  CheckPool(int threads, CoordinatorEvents& events) : events_(events) {
    for (int k = 0; k < threads; ++k) {
      threads_.emplace_back([this] { work(); });
    }
  }
  // Work not yet started is dropped; what is under way ends first.
  ~CheckPool() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
    writes_.clear();
    wake_.notify_all();
  }

  void add(Check check) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(check));
    wake_.notify_one();
  }
  void write(std::function<void()> write) {
    std::lock_guard lock(mutex_);
    writes_.push_back(std::move(write));
    wake_.notify_one();
  }

 private:
  void work() {
    while (true) {
      Check check;
      std::function<void()> write;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || !queue_.empty() || !writes_.empty(); });
        if (stop_) {
          return;
        }
        if (!writes_.empty()) {
          write = std::move(writes_.front());
          writes_.pop_front();
        } else {
          check = std::move(queue_.front());
          queue_.pop_front();
        }
      }
      if (write) {
        write();
      } else {
        check();
      }
      events_.tell();
    }
  }

  CoordinatorEvents& events_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Check> queue_;
  std::deque<std::function<void()>> writes_;
  bool stop_ = false;
  // Last: joined before the rest goes.
  std::vector<std::jthread> threads_;
};

// Reading a chunk's records off the queue costs about as much as taking them to the files:
// it goes on here while the coordinator's thread does the rest.
class ResultReader {
 public:
  ResultReader(Redis redis, std::string stream, std::string from, CoordinatorEvents& events)
      : redis_(std::move(redis)),
        stream_(std::move(stream)),
        from_(std::move(from)),
        events_(events) {
    if (auto problem = redis_.connect()) {
      throw QueueLost(*problem);
    }
    connections_ = redis_.connections();
    thread_ = std::jthread([this] { work(); });
  }
  ~ResultReader() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
  }

  // Stops the reading now: a read waiting on the server is ended from `other`, another
  // connection to it. (The server looks at the time a read may wait only some ten times a
  // second, so that one left to run out can hold the run's end up by a tenth of a second.)
  void stop(Redis& other) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    if (const long long id = clientId_.load(); id >= 0) {
      other.command({"CLIENT", "UNBLOCK", std::to_string(id)});
    }
  }

  // The results read since the last look, in the order they came; QueueLost once the queue
  // could not be read.
  std::vector<Entry> take() {
    std::vector<Entry> taken;
    {
      std::lock_guard lock(mutex_);
      if (lost_) {
        throw QueueLost(*lost_);
      }
      taken.swap(entries_);
    }
    room_.notify_all();
    return taken;
  }

  std::uint64_t connections() const { return connections_.load(); }

 private:
  void work() {
    try {
      while (true) {
        {
          std::unique_lock lock(mutex_);
          room_.wait(lock, [&] { return stop_ || entries_.size() < ResultsWaiting; });
          if (stop_) {
            return;
          }
        }
        // The server's name for this connection, for stop; a connection made again has
        // another.
        if (idOf_ != redis_.connections()) {
          const Reply id = redis_.command({"CLIENT", "ID"});
          idOf_ = redis_.connections();
          clientId_ = id.kind == Reply::Kind::Integer ? id.integer : -1;
        }
        std::vector<Entry> read = streamEntries(
            redis_.command({"XREAD", "COUNT", std::to_string(ResultsPerRead), "BLOCK",
                            std::to_string(ReaderWaitMs), "STREAMS", stream_, from_}));
        connections_ = redis_.connections();
        if (read.empty()) {
          continue;
        }
        from_ = read.back().id;
        {
          std::lock_guard lock(mutex_);
          for (Entry& entry : read) {
            entries_.push_back(std::move(entry));
          }
        }
        events_.tell();
      }
    } catch (const QueueLost& lost) {
      {
        std::lock_guard lock(mutex_);
        lost_ = lost.what();
      }
      events_.tell();
    }
  }

  Redis redis_;
  std::string stream_;
  std::string from_;
  CoordinatorEvents& events_;
  std::atomic<std::uint64_t> connections_{0};
  // The connection's id on the server (-1 when it would not say), as of connection idOf_.
  std::atomic<long long> clientId_{-1};
  std::uint64_t idOf_ = 0;
  std::mutex mutex_;
  std::condition_variable room_;
  std::vector<Entry> entries_;
  std::optional<std::string> lost_;
  bool stop_ = false;
  // Last: joined before the rest goes.
  std::jthread thread_;
};

}  // namespace mill::arena::queue
