// Points and moves as people and the records write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/names.h"
#include "rules/board.h"

namespace mill {

struct PlayedMove {
  Point from = 0;
  Point to = 0;  // 0 for a placement
};

// A point as its name ("d6") or its number ("16").
std::optional<Point> parsePoint(std::string_view text);
std::string moveText(Point from, Point to);

// The board as seven rows of text, rank 7 first: 1 and 2 the sides' stones, + an empty
// point.
std::string boardPicture(const Board& board);

// The moves in the words, either as the records' list of pairs ("[[10,0],[23,0]]", to being
// 0 on placements) or as points and slides separated by spaces or commas ("d6 d5-d4",
// "10 23 3-4"). Throws std::invalid_argument naming what could not be read.
std::vector<PlayedMove> parseMoves(const std::vector<std::string>& words);

}  // namespace mill
