// Resuming a run of mill-arena from its records: whether the records are of the run their
// run line gives, and reading them back in a way Ctrl-C can stop.
#pragma once

#include <optional>
#include <string>

#include "arena/files/record_file.h"
#include "host/roster.h"

namespace mill::arena {

// How the message on records that cannot be read back for resuming ends.
extern const std::string ResumeProblem;

// Ctrl-C while an earlier run's records are read back: the run does not go on.
bool interruptedWhileReading();

// Whether the first and the last whole match of the records are the games the run's line
// gives: records of another run, or changed by hand, are not continued. A match with a
// player in another program is not played again.
std::optional<std::string> checkReplay(const std::string& path, const RecordFile& resumed,
                                       const Roster& roster);

}  // namespace mill::arena
