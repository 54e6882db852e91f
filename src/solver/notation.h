// Moves as people and the arena's records write them, and a game replayed from them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/board.h"
#include "solver/solution.h"

namespace mill::solver {

struct PlayedMove {
  Point from = 0;
  Point to = 0;  // 0 for a placement
};

// A point as its name ("d6") or its number ("16").
std::optional<Point> parsePoint(std::string_view text);
std::string pointText(Point point);
std::string moveText(Point from, Point to);

// The board as seven rows of text, rank 7 first: 1 and 2 the sides' stones, + an empty
// point.
std::string boardPicture(const Board& board);

// The moves in the words, either as the records' list of pairs ("[[10,0],[23,0]]", to being
// 0 on placements) or as points and slides separated by spaces or commas ("d6 d5-d4",
// "10 23 3-4"). Throws std::invalid_argument naming what could not be read.
std::vector<PlayedMove> parseMoves(const std::vector<std::string>& words);

struct Replay {
  Board board;
  int moveNo = 1;     // the move to be played next
  std::string ended;  // how the last move ended the game, if it did
};
// Plays the moves from the empty board as the referee judges them (a placement's second
// point is not looked at). Throws
// std::invalid_argument for a move that would be a foul, or one after the game has ended.
Replay replay(const std::vector<PlayedMove>& moves, const Variant& variant);

}  // namespace mill::solver
