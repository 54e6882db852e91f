#include "arena/merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <variant>

#include "arena/cli/distinct_outputs.h"
#include "arena/cli/player_entry.h"
#include "arena/files/outputs.h"
#include "arena/files/record_file.h"
#include "arena/stats/summary.h"
#include "arena/stats/summary_json.h"
#include "arena/stats/summary_text.h"
#include "arena/tournament.h"
#include "host/roster.h"
#include "io/message_text.h"
#include "records/teams.h"

namespace mill::arena {

namespace {

const std::string MergeProblem = "it cannot be merged";

constexpr const char* MergeUsage =
    "Usage: mill-arena merge FILES... [--records OUT] [--pgn OUT] [--json OUT]\n"
    "\n"
    "Checks that the records FILES of the shards of a run (mill-arena --shard K/N) make the\n"
    "whole run, every match once, and prints its summary; --records, --pgn and --json write\n"
    "the run's records, PGN and JSON summary, all as the run played in one piece would.\n";

struct MergeOptions {
  bool help = false;
  std::vector<std::string> inputs;
  std::string records;
  std::string pgn;
  std::string json;
};

// Returns the problem to report, or nullopt when the options can be used. Arguments that do not
// begin with '-' are inputs, in the order given, and may stand between the options.
std::optional<std::string> parseMergeOptions(const std::vector<std::string>& arguments,
                                             MergeOptions& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& text = arguments[i];
    if (text.empty() || text.front() != '-') {
      options.inputs.push_back(text);
      continue;
    }
    if (text == "--help" || text == "-h") {
      // Returns at once, so help is given even when no inputs are named.
      options.help = true;
      return std::nullopt;
    }
    // Both `--pgn=out.pgn` and `--pgn out.pgn` are taken. Without an equals sign, `equals` is npos
    // and substr gives the whole text as the name.
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    std::string* output = name == "--records" ? &options.records
                          : name == "--pgn"   ? &options.pgn
                          : name == "--json"  ? &options.json
                                              : nullptr;
    if (output == nullptr) {
      return "merge: unknown option '" + name + "' (merge takes --records, --pgn and --json)";
    }
    if (equals != std::string::npos) {
      *output = text.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      *output = arguments[++i];
    }
    if (output->empty()) {
      return "merge: " + name + " wants a file name";
    }
  }
  if (options.inputs.empty()) {
    return "merge wants the records files of a run's shards: mill-arena merge FILES... "
           "[--records OUT] [--pgn OUT] [--json OUT]";
  }
  // The JSON file's partial name counts as an output of its own, so neither another output nor an
  // input may have it.
  const std::string jsonPartial = options.json.empty() ? "" : options.json + PartialSuffix;
  const std::string* outputs[] = {&options.records, &options.pgn, &options.json, &jsonPartial};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (outputs[i]->empty()) {
      continue;
    }
    // Starting at i + 1 compares each pair of outputs once and no output with itself.
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      if (!outputs[j]->empty() && sameFile(*outputs[i], *outputs[j])) {
        return "two outputs name the same file '" + *outputs[i] + "'";
      }
    }
    for (const std::string& input : options.inputs) {
      if (sameFile(*outputs[i], input)) {
        return "'" + input + "' is to be merged and written over; name another output";
      }
    }
  }
  return std::nullopt;
}

// Both ends belong to the range: 3 and 3 give "3", 3 and 7 give "3 to 7".
std::string range(std::uint64_t first, std::uint64_t last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + " to " + std::to_string(last);
}

using Shards = std::vector<std::pair<std::string, RecordFile>>;

// Each records file is opened twice, once for the run it describes and once to read its
// games (and read twice when an output is written in place), so it must be a file that
// reads the same again: not a pipe, whose bytes are gone once read.
std::optional<std::string> inputProblem(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return "'" + path +
           "' is not a file; merge reads each records file more than once, so save it to a "
           "file first";
  }
  return std::nullopt;
}

// The run's sequential tests, from the file that holds its first matches: a run with
// tests is never split, and it ends early once every test has its verdict.
const RunTests& runTests(const Shards& files) {
  for (const auto& [path, file] : files) {
    if (file.firstMatch == 1 && file.matches > 0) {
      return file.tests;
    }
  }
  // With no file holding match 1 the first file's tests stand in; `files` must not be empty.
  return files.front().second.tests;
}

// Whether the files, in match order, hold every match of their run exactly once, or every
// one up to the match where its tests had their verdicts.
// Whether the files' first lines describe one run; they come back in match order.
// The plan with its players' fingerprints left out: shards played on machines of their own
// may run a player's program of another build.
RunPlan withoutFingerprints(const RunPlan& plan) {
  RunPlan bare = plan;
  if (auto players = playersOfRun(plan.players)) {
    bare.players.clear();
    for (PlayerOption& player : *players) {
      player.fingerprint.clear();
      bare.players.push_back(runLineEntry(player));
    }
  }
  return bare;
}

std::optional<std::string> checkRuns(Shards& files, std::vector<std::string>& warnings) {
  const RunPlan& plan = files.front().second.plan;
  const RunPlan bare = withoutFingerprints(plan);
  for (const auto& [path, file] : files) {
    if (file.plan == plan) {
      continue;
    }
    if (!(withoutFingerprints(file.plan) == bare)) {
      return "'" + path + "' belongs to another run than '" + files.front().first +
             "' (their first lines differ)";
    }
    warnings.push_back("'" + path + "' was played with another program of a player than '" +
                       files.front().first + "' (their players' fingerprints differ)");
  }
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.second.firstMatch < b.second.firstMatch;
  });
  return std::nullopt;
}

std::optional<std::string> checkShards(const Shards& files) {
  const RunPlan& plan = files.front().second.plan;
  const std::uint64_t total = totalMatches(plan);
  std::vector<std::string> missing;
  std::uint64_t next = 1;
  const std::string* previous = nullptr;
  for (const auto& [path, file] : files) {
    if (file.matches == 0) {
      continue;
    }
    if (file.firstMatch < next) {
      if (sameFile(*previous, path)) {
        return "'" + path + "' is named twice";
      }
      return "'" + *previous + "' and '" + path + "' both hold match " +
             std::to_string(file.firstMatch);
    }
    if (file.firstMatch > next) {
      missing.push_back(range(next, file.firstMatch - 1));
    }
    next = file.firstMatch + file.matches;
    previous = &path;
  }
  if (next <= total && !runTests(files).decided()) {
    missing.push_back(range(next, total));
  }
  if (missing.empty()) {
    return std::nullopt;
  }
  std::string message = "the run's " + std::to_string(total) + " matches are not all here: ";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    message += (i == 0 ? "" : ", ") + missing[i];
  }
  message += " missing";
  for (const auto& [path, file] : files) {
    const std::uint64_t planned = file.lastPlanned() - file.firstMatch + 1;
    if (file.shard && file.matches < planned) {
      message += "; '" + path + "' (shard " + std::to_string(file.shard->index) + "/" +
                 std::to_string(file.shard->count) + ") holds " + std::to_string(file.matches) +
                 " of its " + std::to_string(planned) + " matches";
    }
  }
  return message;
}

// Whether every game of the run was judged against perfect play, or none: a summary of a
// run judged in part would judge only some of each team's games.
std::optional<std::string> checkJudged(const Shards& files) {
  const std::pair<std::string, RecordFile>* judged = nullptr;
  const std::pair<std::string, RecordFile>* unjudged = nullptr;
  for (const auto& shard : files) {
    const RecordFile& file = shard.second;
    const std::uint64_t games = file.matches * GamesPerMatch;
    if (file.judgedGames != 0 && file.judgedGames != games) {
      return "'" + shard.first + "': " + std::to_string(file.judgedGames) + " of its " +
             std::to_string(games) +
             " games were judged against perfect play (--analyse), the others not; a summary "
             "of them would judge only part of the run";
    }
    if (games != 0) {
      (file.judgedGames != 0 ? judged : unjudged) = &shard;
    }
  }
  if (judged != nullptr && unjudged != nullptr) {
    return "'" + judged->first + "' was played with --analyse and '" + unjudged->first +
           "' without; a summary of them would judge only part of the run. Merge shards that "
           "were all played with --analyse, or all without";
  }
  return std::nullopt;
}

// One output of the merge. `path` stays empty when the option was not given, and the output is
// then never opened.
struct Written {
  Output output;
  std::optional<OutputPath> path;
  WriteMode mode;
};

// The merged records and PGN, written a few megabytes at a time with one write per file,
// each file by a thread of its own while the next megabytes are read.
class MatchWriter {
 public:
  MatchWriter(Output& records, Output& pgn) : files_{{{records, {}, {}, {}}, {pgn, {}, {}, {}}}} {}

  void start(std::string_view runLine) {
    if (files_[0].output.isOpen()) {
      files_[0].pending = runLine;
    }
  }
  void add(std::string_view records, std::string_view pgn) {
    for (auto [file, text] : {std::pair{&files_[0], records}, std::pair{&files_[1], pgn}}) {
      if (file->output.isOpen()) {
        file->pending.append(text);
      }
    }
    if (std::max(files_[0].pending.size(), files_[1].pending.size()) >= FlushBytes) {
      flush();
    }
  }
  // Writes what is pending and waits until all is written; false once a write has failed.
  bool finish() {
    flush();
    settle();
    return failure_.empty();
  }
  // Whether a write has failed, as far as is known yet.
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  static constexpr std::size_t FlushBytes = std::size_t{8} << 20;
  struct File {
    Output& output;
    std::string pending;
    std::string writing;
    std::string failure;
  };

  // Waits for the writes under way.
  void settle() {
    for (std::size_t k = 0; k < files_.size(); ++k) {
      if (writers_[k].joinable()) {
        writers_[k].join();
      }
      if (failure_.empty() && !files_[k].failure.empty()) {
        failure_ = files_[k].failure;
      }
    }
  }
  void flush() {
    settle();
    for (std::size_t k = 0; k < files_.size(); ++k) {
      File& file = files_[k];
      std::swap(file.pending, file.writing);
      file.pending.clear();
      if (failure_.empty() && file.output.isOpen() && !file.writing.empty()) {
        writers_[k] = std::jthread([&file] {
          if (!file.output.write(file.writing) || !file.output.flush()) {
            file.failure = "writing '" + file.output.name() + "' failed: " + std::strerror(errno);
          }
        });
      }
    }
  }

  std::array<File, 2> files_;
  std::array<std::jthread, 2> writers_;
  std::string failure_;
};

}  // namespace

int runMerge(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  const auto fail = [&](int status, const std::string& message) {
    std::fprintf(err, "mill-arena: %s\n", io::terminalText(message).c_str());
    return status;
  };
  MergeOptions options;
  if (auto error = parseMergeOptions(arguments, options)) {
    return fail(ExitBadInput, *error);
  }
  if (options.help) {
    std::fputs(MergeUsage, out);
    return ExitDone;
  }
  // The records and PGN go to partial files renamed into place once the run is whole, so
  // that the shards are read once, checked as they are written: a merge that fails leaves
  // every file as it was. Into a pipe or a device they are written in place, and so only
  // after a first reading has checked the shards.
  Written written[] = {
      {{}, {}, WriteMode::Replace}, {{}, {}, WriteMode::Replace}, {{}, {}, WriteMode::Replace}};
  const std::string* names[] = {&options.records, &options.pgn, &options.json};
  bool inPlace = false;
  for (std::size_t i = 0; i < std::size(written); ++i) {
    if (names[i]->empty()) {
      continue;
    }
    auto checked = checkOutputPath(*names[i], written[i].mode);
    if (const auto* problem = std::get_if<std::string>(&checked)) {
      return fail(ExitBadInput, *problem);
    }
    written[i].path = std::get<OutputPath>(checked);
    inPlace = inPlace || (i < 2 && written[i].path->inPlace);
  }
  Shards files;
  for (const std::string& path : options.inputs) {
    if (auto problem = inputProblem(path)) {
      return fail(ExitBadInput, *problem);
    }
    auto read = readRunLine(path, MergeProblem);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
      return fail(ExitBadInput, failure->message);
    }
    files.emplace_back(path, std::move(std::get<RecordFile>(read)));
  }
  std::vector<std::string> warnings;
  if (auto error = checkRuns(files, warnings)) {
    return fail(ExitBadInput, *error);
  }
  for (const std::string& warning : warnings) {
    std::fprintf(err, "mill-arena: warning: %s\n", io::terminalText(warning).c_str());
  }
  // The outputs name the players in other programs as the run did.
  const std::optional<std::vector<PlayerOption>> players =
      playersOfRun(files.front().second.plan.players);
  if (!players) {
    return fail(ExitBadInput, "'" + files.front().first +
                                  "' line 1: a player in another program is not named as a "
                                  "run names it; " +
                                  MergeProblem);
  }
  std::vector<std::pair<int, std::string>> teamNames;
  for (const RosterEntry& entry : builtInRoster().entries()) {
    teamNames.emplace_back(entry.team, entry.name);
  }
  for (const PlayerOption& player : *players) {
    teamNames.emplace_back(player.team, player.name);
  }
  nameTeams(std::move(teamNames));
  const auto readAll = [&](const RecordReading& reading) -> std::optional<std::string> {
    for (auto& [path, file] : files) {
      auto read = readRecordFile(path, MergeProblem, reading);
      if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        return failure->message;
      }
      file = std::move(std::get<RecordFile>(read));
    }
    if (auto error = checkShards(files)) {
      return error;
    }
    return checkJudged(files);
  };
  if (inPlace) {
    if (auto error = readAll({})) {
      return fail(ExitBadInput, *error);
    }
  }

  const auto abandonAll = [&] {
    for (Written& file : written) {
      file.output.abandon();
    }
  };
  for (Written& file : written) {
    if (file.path) {
      if (auto error = file.output.open(*file.path, file.mode)) {
        abandonAll();
        return fail(ExitBadInput, *error);
      }
    }
  }
  for (Written& file : written) {
    if (file.path) {
      if (auto error = file.output.commit()) {
        abandonAll();
        return fail(ExitWriteFailed, *error);
      }
    }
  }
  const auto discardAll = [&] {
    for (Written& file : written) {
      if (file.output.isOpen()) {
        file.output.discard();
      }
    }
  };
  const RunPlan& plan = files.front().second.plan;
  MatchWriter games(written[0].output, written[1].output);
  games.start(runLine(plan));
  RecordReading reading;
  if (written[0].output.isOpen() || written[1].output.isOpen()) {
    const bool records = written[0].output.isOpen();
    const bool pgn = written[1].output.isOpen();
    reading.text = [records, pgn](const GameRecord& record, std::string& line, std::string& text) {
      appendGameTexts(record, records ? &line : nullptr, pgn ? &text : nullptr);
    };
  }
  reading.perMatch = [&](const GameRecord&, const GameRecord&, std::string_view records,
                         std::string_view pgn) { games.add(records, pgn); };
  reading.stopRequested = [&] { return games.failed(); };
  const std::vector<std::uint64_t> matchesChecked = [&] {
    std::vector<std::uint64_t> counts;
    for (const auto& [path, file] : files) {
      counts.push_back(file.matches);
    }
    return counts;
  }();
  const std::optional<std::string> error = readAll(reading);
  if (games.finish() && error) {
    discardAll();
    return fail(ExitBadInput, *error);
  }
  if (!games.failure().empty()) {
    discardAll();
    return fail(ExitWriteFailed, games.failure() + "; nothing was merged");
  }
  for (std::size_t k = 0; inPlace && k < files.size(); ++k) {
    // A file written to meanwhile, as a shard still being played would be.
    if (files[k].second.matches != matchesChecked[k]) {
      discardAll();
      return fail(ExitWriteFailed,
                  "'" + files[k].first + "' changed while it was merged; merge again");
    }
  }
  Statistics statistics(tableOrder(plan));
  for (const auto& [path, file] : files) {
    statistics.merge(file.statistics);
  }
  std::vector<std::string> problems;
  RunFacts facts;
  facts.seed = plan.seed;
  facts.plannedMatches = totalMatches(plan);
  facts.openings = plan.openings;
  facts.tests = runTests(files).results();
  facts.stoppedByTests = runTests(files).decided() && statistics.matches() < facts.plannedMatches;
  const Summary summary = summarize(statistics, facts);
  if (written[2].output.isOpen() && !written[2].output.write(summaryJson(summary))) {
    problems.push_back("writing '" + written[2].output.name() +
                       "' failed: " + std::strerror(errno));
    written[2].output.discard();
  }
  for (Written& file : written) {
    if (file.output.isOpen()) {
      if (auto error = file.output.finish()) {
        problems.push_back(*error);
      }
    }
  }
  if (std::fputs(summaryText(summary).c_str(), out) < 0 || std::fflush(out) != 0) {
    problems.push_back("writing the summary to standard output failed: " +
                       std::string(std::strerror(errno)));
  }
  for (const std::string& problem : problems) {
    std::fprintf(err, "mill-arena: %s\n", io::terminalText(problem).c_str());
  }
  return problems.empty() ? ExitDone : ExitWriteFailed;
}

}  // namespace mill::arena
