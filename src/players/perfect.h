// The perfect player: plays from the solver's tables. It wins when it can, by the shortest
// win; when it cannot, it draws; when it is lost, it holds out longest. Among moves worth
// the same it picks by the game's random generator, so that games vary and a seed still
// repeats them. It sees what every player sees: its view, the move number and the shared
// answer bytes.
#pragma once

#include <memory>
#include <optional>

#include "rules/board.h"
#include "rules/player.h"
#include "solver/solution.h"

namespace mill {

// The best move for the side whose view it is at `moveNo`, chosen among the equally good
// ones by the generator; nullopt when every answer is a foul or the game is over.
std::optional<solver::MoveValue> perfectMove(const solver::Solution& tables, const BoardView& view,
                                             int moveNo);

class PerfectPlayer : public Player {
 public:
  explicit PerfectPlayer(std::shared_ptr<const solver::Solution> tables)
      : tables_(std::move(tables)) {}

  // A placement writes `from` only; with no legal answer the bytes stay as they were.
  Failure move(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) override;

 private:
  std::shared_ptr<const solver::Solution> tables_;
};

}  // namespace mill
