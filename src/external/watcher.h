// What a host thread would otherwise watch beside its player's output while it waits for an
// answer: the player's end, its standard error, and the deadline. One thread of the program
// watches these for every player at once and wakes a waiting host when its player ends or its
// deadline passes, so that the host waits for an answer in a plain blocking read, as a
// program reading a pipe does, and a move costs it one write and one read.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "external/process.h"

namespace mill::external {

class Watcher;

// One player's process as the watching thread sees it. The host thread that reads the
// player's output brackets each blocking read with beginWait and endWait; a read that the
// watcher interrupts fails with EINTR.
class Watch {
 public:
  // Starts watching the process's end (`exitFd`, a pidfd) and its standard error
  // (`errorsFd`, drained into `log`, which may be nullptr; -1 for none). nullptr where the
  // system cannot watch them, and the caller then waits for them itself.
  static std::unique_ptr<Watch> start(int exitFd, int errorsFd, PlayerLog* log);
  // From its return, the descriptors are no longer used by the watching thread.
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The calling thread is about to block in a read that must end by `deadline`. False,
  // without waiting, when the process has ended already.
  bool beginWait(Deadline deadline);
  // After the read: a wake-up the watcher sent that did not end the read is taken here, so
  // that it never interrupts whatever the thread does next.
  void endWait();
  bool ended() const { return ended_.load(); }

 private:
  friend class Watcher;
  Watch(int exitFd, int errorsFd, PlayerLog* log, Watcher* watcher);
  // The watcher's side: sends the host the wake-up that ends its read.
  void wake();
  int exitFd_;
  int errorsFd_;
  PlayerLog* log_;
  Watcher* watcher_;
  std::uint64_t id_;
  bool added_ = false;
  // Where the host and the watcher are: Idle, Waiting (the host is in its read or about to
  // be), Waking (the watcher is sending the wake-up) or Woken (it has sent one). Only the
  // host leaves Woken, and only the watcher enters Waking, so a wake-up is never sent to a
  // thread that has left its read without taking it.
  enum State : int { Idle, Waiting, Waking, Woken };
  std::atomic<int> state_{Idle};
  // The thread, its deadline in nanoseconds of the steady clock, and whether the process has
  // ended.
  std::atomic<pid_t> thread_{0};
  std::atomic<std::int64_t> deadline_{0};
  std::atomic<bool> ended_{false};
};

}  // namespace mill::external
