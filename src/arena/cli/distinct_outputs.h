// Whether the files a run or a merge writes are different files, whatever names lead to them.
#pragma once

#include <optional>
#include <string>

#include "arena/cli/options.h"

namespace mill::arena {

// Whether two names lead to the same file, however they are spelt.
bool sameFile(const std::string& first, const std::string& second);

// The files a run writes: the records (or the records being resumed), the PGN, the summary,
// the report and the files those two are written to first. No two may be the same file.
std::optional<std::string> checkOutputs(const Options& options);

}  // namespace mill::arena
