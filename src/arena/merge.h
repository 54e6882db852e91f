// mill-arena merge: the records of the shards of one run put back together, checked to be
// that run with every match once, and the run's outputs and summary made from them as the
// run played whole would have made them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mill::arena {

// The arguments after "merge"; the summary goes to `out`, messages to `err`. Returns the
// exit status.
int runMerge(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace mill::arena
