// Whether a record is a game as it was played: its answers judged again by the referee, the
// game over exactly at its last move and in the way the record says. Every program that
// reads records back (the replay, resuming, merging) asks this of each game it takes.
#pragma once

#include <functional>
#include <string>

#include "records/game_record.h"
#include "rules/board.h"
#include "rules/referee.h"

namespace mill {

// Told of each move as the referee judged it: its verdict and the board after it.
using JudgedMove = std::function<void(Verdict verdict, const Board& board)>;

// Empty when the record replays as recorded, else what does not. Nothing is drawn. Told of
// each move, the referee judges them on its board; else they are judged, to the same
// verdicts, on boards of bits, a good deal faster.
std::string replayProblem(const GameRecord& record, const JudgedMove& eachMove = {});

}  // namespace mill
