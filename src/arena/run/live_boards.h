// The games being played at this moment, one slot per worker, for the people watching a run
// (a live page): each worker writes its game's answers into its slot as they are judged,
// and a reader takes copies of the slots that changed. A worker never waits for a reader:
// it writes without a lock, and a reader that finds a slot changing under it tries again or
// leaves that slot for its next look.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "records/game_record.h"

namespace mill::arena {

struct LiveGame {
  int slot = 0;
  std::uint64_t match = 0;
  int game = 0;
  int first = 0;
  int second = 0;
  std::array<Answer, MoveLimit> answers{};
  int moveCount = 0;
  // The game is over; the slot keeps it until the worker starts the next.
  bool over = false;
};

class LiveBoards {
 public:
  explicit LiveBoards(int slots);

  int slots() const { return static_cast<int>(slots_.size()); }

  // From the worker that owns `slot`, and only from it.
  void started(int slot, std::uint64_t match, int game, int first, int second);
  void moved(int slot, std::uint8_t from, std::uint8_t to);
  void ended(int slot);

  // Copies of the slots that changed since `seen` (one entry a slot, brought up to date).
  std::vector<LiveGame> changedSince(std::vector<std::uint64_t>& seen) const;

 private:
  // Every field is written by one worker and read by any reader; `changes` is odd while the
  // worker writes, and counts every change.
  struct Slot {
    std::atomic<std::uint64_t> changes{0};
    std::atomic<std::uint64_t> match{0};
    std::atomic<int> game{0};
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    std::atomic<int> moveCount{0};
    std::atomic<bool> over{false};
    std::array<std::atomic<std::uint16_t>, MoveLimit> answers{};
  };
  // The worker's side of a change: begun, then done.
  static void begin(Slot& slot);
  static void done(Slot& slot);
  // A copy of the slot when no change was under way while it was taken.
  static bool copy(const Slot& slot, LiveGame& game, std::uint64_t& changes);

  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace mill::arena
