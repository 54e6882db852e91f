// Notices a worker whose player has not answered for too long. Players run inside the
// program, so a player that never returns is a fault of this program: the run is not kept
// going around it, it ends, telling which game hung; nothing is interrupted or jumped out
// of, and the hung thread is left where it is until the process exits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace mill::arena {

// A player that has not answered one move after this long is taken to be stuck.
constexpr int DefaultMoveSeconds = 10;

// What a worker shows of the game it plays, written by the worker only.
struct Heartbeat {
  // Moves judged and games started so far, stored (release) at each, so that the thread
  // that sees a new value sees everything the worker did before it.
  std::atomic<std::uint64_t> beats{0};
  // Whether a batch is being played (a worker waiting for its batches to be taken is idle).
  std::atomic<bool> busy{false};
  // The game being played, and the answers judged in it.
  std::atomic<std::uint64_t> match{0};
  std::atomic<int> game{0};
  std::atomic<int> judged{0};
  // Set (release) when the worker has returned for good.
  std::atomic<bool> done{false};

  void beat() { beats.store(beats.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
};

// A game whose player did not answer in time: move `judged + 1` of game `game` of `match`,
// which was team `team`'s to answer.
struct HungGame {
  std::size_t worker = 0;
  std::uint64_t match = 0;
  int game = 0;
  int judged = 0;
  int team = 0;
};

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  Watchdog(std::vector<const Heartbeat*> hearts, Clock::duration limit);

  // Every worker that has been busy without a beat for longer than the limit and was not
  // reported before; called now and then by the collecting thread.
  std::vector<HungGame> look(Clock::time_point now);

 private:
  struct Seen {
    std::uint64_t beats = 0;
    Clock::time_point since;
    bool reported = false;
  };
  std::vector<const Heartbeat*> hearts_;
  Clock::duration limit_;
  std::vector<Seen> seen_;
};

}  // namespace mill::arena
