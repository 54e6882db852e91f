// Where a run of mill-arena starts, made ready before any file is changed: its outputs
// checked, its players seated with the tables they need, and for a resumed run the records
// read back and checked to be that run.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "arena/cli/options.h"
#include "arena/files/record_file.h"
#include "arena/run_failure.h"
#include "arena/run_outputs.h"
#include "arena/run_players.h"

namespace mill::arena {

// Checks every output, then reads back the records to resume; changes no file. Where the
// run starts: its plan and the slice of it to play (a fresh run's records, with no match
// yet), and what earlier runs of it already played. The players in other programs of
// `options` get the fingerprints of their programs; a resumed run's are those its records
// name (any given must be the same), and a program changed since is told in `warnings`.
std::variant<RecordFile, RunFailure> prepare(Options& options, Outputs& outputs,
                                             RunPlayers& players,
                                             std::vector<std::string>& warnings);

}  // namespace mill::arena
