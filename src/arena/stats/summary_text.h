// The summary as text for people: a heading line and the run's tables, one after another.
#pragma once

#include <string>

#include "arena/stats/summary.h"

namespace mill::arena {

std::string summaryText(const Summary& summary);

}  // namespace mill::arena
