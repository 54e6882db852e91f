// The summary as JSON for programs: one line holding the same tables as the text, with the
// teams' names beside their numbers.
#pragma once

#include <string>

#include "arena/stats/summary.h"

namespace mill::arena {

std::string summaryJson(const Summary& summary);

}  // namespace mill::arena
