// A game record as text, appended to a buffer that the caller reuses from game to game, so
// that a run that writes millions of records allocates nothing per game.
#pragma once

#include <string>

#include "arena/records.h"

namespace mill::arena {

// The record line (see recordLine).
void appendRecordLine(std::string& text, const GameRecord& record);
// The readable record (see pgnGame).
void appendPgnGame(std::string& text, const GameRecord& record);

}  // namespace mill::arena
