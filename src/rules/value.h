// What a position is worth under perfect play: the outcome for the side to move and, for a
// win or a loss, how many moves (plies) away the move that ends the game is, the current
// move being 1.
#pragma once

#include <cstdint>

namespace mill {

enum class Outcome : std::uint8_t { Loss, Draw, Win };

struct Value {
  Outcome outcome = Outcome::Draw;
  int plies = 0;
  friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace mill
