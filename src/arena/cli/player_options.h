// The players in other programs that --player NAME=COMMAND adds to a run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arena/cli/options.h"

namespace mill::arena {

// Reads every --player of the arguments into options.players, before the other options,
// which may name the players: nullopt when they make sense, else the one message that tells
// what is wrong.
std::optional<std::string> readPlayers(const std::vector<std::string>& arguments, Options& options);

}  // namespace mill::arena
