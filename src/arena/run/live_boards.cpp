#include "arena/run/live_boards.h"

namespace mill::arena {

LiveBoards::LiveBoards(int slots) {
  for (int i = 0; i < slots; ++i) {
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->game.slot = i;
  }
}

void LiveBoards::started(int slot, std::uint64_t match, int game, int first, int second) {
  Slot& entry = *slots_[static_cast<std::size_t>(slot)];
  const std::lock_guard hold(entry.lock);
  entry.game.match = match;
  entry.game.game = game;
  entry.game.first = first;
  entry.game.second = second;
  entry.game.moveCount = 0;
  entry.game.over = false;
  ++entry.game.version;
}

void LiveBoards::moved(int slot, std::uint8_t from, std::uint8_t to) {
  Slot& entry = *slots_[static_cast<std::size_t>(slot)];
  const std::lock_guard hold(entry.lock);
  if (entry.game.moveCount < MoveLimit) {
    entry.game.answers[static_cast<std::size_t>(entry.game.moveCount++)] = {from, to};
    ++entry.game.version;
  }
}

void LiveBoards::ended(int slot) {
  Slot& entry = *slots_[static_cast<std::size_t>(slot)];
  const std::lock_guard hold(entry.lock);
  entry.game.over = true;
  ++entry.game.version;
}

std::vector<LiveGame> LiveBoards::changedSince(std::vector<std::uint64_t>& seen) const {
  seen.resize(slots_.size(), 0);
  std::vector<LiveGame> changed;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::lock_guard hold(slots_[i]->lock);
    if (slots_[i]->game.version > seen[i]) {
      seen[i] = slots_[i]->game.version;
      changed.push_back(slots_[i]->game);
    }
  }
  return changed;
}

}  // namespace mill::arena
