// The files a run of mill-arena writes and its standard output: each checked before the run
// changes anything, opened all together, and what went wrong in writing them kept to be
// told at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "arena/files/outputs.h"
#include "arena/report/report.h"
#include "arena/run_failure.h"
#include "arena/stats/summary.h"

namespace mill::arena {

// One output the command line asked for, from its check to its last byte.
struct Planned {
  Output output;
  std::optional<OutputPath> path;
  WriteMode mode = WriteMode::Fresh;

  std::optional<std::string> check(const std::string& name, WriteMode writeMode,
                                   const std::string& what = {});
};

// The outputs of a run, and what went wrong in writing them.
struct Outputs {
  Planned records;
  Planned pgn;
  Planned json;
  Planned html;
  std::FILE* out = nullptr;
  std::vector<std::string> problems;
  // A file could not be written: the run plays no further.
  bool writeFailed = false;
  bool outFailed = false;

  bool noteFailure(const Output& output);

  void print(const std::string& text);

  // Opens every output and probes it and standard output; until all are ready none is
  // changed, then fresh files are emptied and resumed records cut to `keptBytes`.
  std::optional<RunFailure> open(std::uintmax_t keptBytes);

  // Closes the records and the PGN; after a failed write they are left as they are.
  void closeGames();

  // The summary goes to every place asked for, whatever failed before; the report with it.
  void writeSummary(const Summary& summary, const KeptGames& games);

  void writeWhole(Output& output, const std::string& text);
};

}  // namespace mill::arena
