#include "arena/cli/distinct_outputs.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "arena/files/outputs.h"
#include "io/message_text.h"
#include "records/teams.h"
#include "solver/table_folder.h"

namespace mill::arena {

namespace {

namespace fs = std::filesystem;

// Links followed before a name is taken to loop, as the system counts them.
constexpr int MostLinks = 40;

// The name of the file `name` finally leads to: every symbolic link on the way followed, a
// link to nothing included (writing through it makes its target), and the folders on the way
// resolved as far as they exist. A loop or an unreadable link leaves the name as it is.
fs::path finalName(const std::string& name) {
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  if (error) {
    return fs::path(name).lexically_normal();
  }
  for (int hop = 0; hop <= MostLinks; ++hop) {
    // The folders first, so that a relative link is read from the folder it really is in.
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    if (error) {
      break;
    }
    path = folder / path.filename();
    if (!fs::is_symlink(fs::symlink_status(path, error)) || error) {
      return path;
    }
    const fs::path to = fs::read_symlink(path, error);
    if (error) {
      break;
    }
    path = to.is_absolute() ? to : folder / to;
  }
  return fs::path(name).lexically_normal();
}

}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
  std::error_code error;
  return first == second || finalName(first) == finalName(second) ||
         fs::equivalent(first, second, error);
}

std::optional<std::string> checkOutputs(const Options& options) {
  const std::string& records = options.resume.empty() ? options.records : options.resume;
  const std::string jsonPartial = options.json.empty() ? "" : options.json + PartialSuffix;
  const std::string htmlPartial = options.html.empty() ? "" : options.html + PartialSuffix;
  std::vector<std::string> outputs{records,     options.pgn,  options.json,
                                   jsonPartial, options.html, htmlPartial};
  // Each player's log.
  if (!options.playerLogs.empty()) {
    for (const PlayerOption& player : options.players) {
      outputs.push_back((fs::path(options.playerLogs) / (player.name + ".log")).string());
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (!outputs[i].empty() && !outputs[j].empty() && sameFile(outputs[i], outputs[j])) {
        const auto quoted = [](const std::string& name) {
          return "'" + io::escapedText(name) + "'";
        };
        return "two outputs name the same file " + quoted(outputs[i]) +
               (outputs[i] == outputs[j] ? "" : " (as " + quoted(outputs[j]) + ")");
      }
    }
  }
  // What the run reads: no output may be written over it.
  std::vector<std::string> inputs{options.openingsFile};
  const std::vector<int> teams = runTeams(options);
  const bool perfect = options.gauntlet == PerfectTeam ||
                       std::find(teams.begin(), teams.end(), PerfectTeam) != teams.end();
  if (options.analyse || options.solve || perfect) {
    try {
      const fs::path folder =
          options.tables.empty() ? solver::defaultTablesFolder() : fs::path(options.tables);
      inputs.push_back(solver::slidingFile(folder, solver::Variant{}).string());
      inputs.push_back(solver::placingFile(folder, solver::Variant{}).string());
    } catch (const solver::TableError&) {
      // No folder for the tables: the run says so when it looks for them.
    }
  }
  for (const std::string& input : inputs) {
    for (const std::string& output : outputs) {
      if (!input.empty() && !output.empty() && sameFile(input, output)) {
        return "'" + io::escapedText(output) + "' is read by the run and would be written over; " +
               "name another output";
      }
    }
  }
  return std::nullopt;
}

}  // namespace mill::arena
