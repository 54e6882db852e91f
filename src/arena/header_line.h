// The line mill-arena prints as a run starts: its seed, who plays whom, how many matches,
// the slice of the run played here and the threads that play it.
#pragma once

#include <string>

#include "arena/files/record_file.h"

namespace mill::arena {

std::string headerLine(const RecordFile& start, int threads);

}  // namespace mill::arena
