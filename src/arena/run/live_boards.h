// The games being played at this moment, one slot per worker, for the people watching a run
// (a live page): each worker writes its game's answers into its slot as they are judged,
// and a reader takes copies of the slots that changed. A worker never waits on a reader
// for longer than a copy of one slot takes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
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
  // Counts every change to the slot; 0 for a slot that never held a game.
  std::uint64_t version = 0;
};

class LiveBoards {
 public:
  explicit LiveBoards(int slots);

  int slots() const { return static_cast<int>(slots_.size()); }

  // From the worker that owns `slot`.
  void started(int slot, std::uint64_t match, int game, int first, int second);
  void moved(int slot, std::uint8_t from, std::uint8_t to);
  void ended(int slot);

  // Copies of the slots whose version is above `seen[slot]`, which is brought up to date.
  std::vector<LiveGame> changedSince(std::vector<std::uint64_t>& seen) const;

 private:
  struct Slot {
    mutable std::mutex lock;
    LiveGame game;
  };
  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace mill::arena
