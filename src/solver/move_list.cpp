/*
 * Plays a list of moves from the starting board and throws std::invalid_argument at the first one
 * the rules refuse. The running move number decides which side moves, whether the move places or
 * slides, and whether the limit is passed. Each move is checked in full before the board changes,
 * and only then is the board searched for a mill of the side that moved.
 */
#include "solver/move_list.h"

#include <stdexcept>

namespace mill::solver {

namespace {

std::string sideText(int side) {
  return "side " + std::to_string(side);
}

}  // namespace

Replay replay(const std::vector<PlayedMove>& moves, const Variant& variant) {
  const int moveLimit = variant.moveLimit;
  Replay game;
  for (const PlayedMove& move : moves) {
    const int n = game.moveNo;
    const int side = sideOfMove(n);
    const std::string where =
        "move " + std::to_string(n) + " (" +
        moveText(move.from, n <= variant.placingMoves() ? Point{0} : move.to) + ", " +
        sideText(side) + ")";
    // A mill is noted in the round that makes it and acted on only here, so a list that stops at
    // the winning move replays without an error.
    if (!game.ended.empty()) {
      throw std::invalid_argument(where + " comes after the end of the game: " + game.ended);
    }
    if (n > moveLimit) {
      throw std::invalid_argument(where + ": the game was drawn after move " +
                                  std::to_string(moveLimit));
    }
    auto foul = [&](const std::string& why) {
      throw std::invalid_argument(where + " is a foul: " + why);
    };
    // This must come before the board is indexed with the point.
    if (move.from < FirstPoint || move.from > LastPoint) {
      foul("no such point");
    }
    // With 9 stones a side, moves 1 to 18 place and move 19 is the first slide.
    if (n <= variant.placingMoves()) {
      if (game.board[move.from] != Empty) {
        foul(pointText(move.from) + " is taken");
      }
      game.board[move.from] = static_cast<std::uint8_t>(side);
    } else {
      if (move.to < FirstPoint || move.to > LastPoint) {
        foul("a slide names the point it goes to");
      }
      if (game.board[move.from] != side) {
        foul(pointText(move.from) + " holds no stone of " + sideText(side));
      }
      if (game.board[move.to] != Empty) {
        foul(pointText(move.to) + " is taken");
      }
      if (!adjacent(move.from, move.to)) {
        foul(pointText(move.from) + " and " + pointText(move.to) + " are not joined");
      }
      game.board[move.from] = Empty;
      game.board[move.to] = static_cast<std::uint8_t>(side);
    }
    if (findMill(game.board, static_cast<std::uint8_t>(side)) != nullptr) {
      game.ended = sideText(side) + " made a mill on move " + std::to_string(n);
    }
    ++game.moveNo;
  }
  return game;
}

}  // namespace mill::solver
