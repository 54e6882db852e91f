#include "arena/merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>

#include "arena/cli/distinct_outputs.h"
#include "arena/files/outputs.h"
#include "arena/files/record_file.h"
#include "arena/stats/summary.h"
#include "arena/stats/summary_json.h"
#include "arena/stats/summary_text.h"
#include "arena/tournament.h"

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

std::optional<std::string> parseMergeOptions(const std::vector<std::string>& arguments,
                                             MergeOptions& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& text = arguments[i];
    if (text.empty() || text.front() != '-') {
      options.inputs.push_back(text);
      continue;
    }
    if (text == "--help" || text == "-h") {
      options.help = true;
      return std::nullopt;
    }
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
  const std::string jsonPartial = options.json.empty() ? "" : options.json + PartialSuffix;
  const std::string* outputs[] = {&options.records, &options.pgn, &options.json, &jsonPartial};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (outputs[i]->empty()) {
      continue;
    }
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

std::string range(std::uint64_t first, std::uint64_t last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + " to " + std::to_string(last);
}

using Shards = std::vector<std::pair<std::string, RecordFile>>;

// Each records file is read twice, once to check the run and once to write it out, so it
// must be a file that reads the same again: not a pipe, whose bytes are gone once read.
std::optional<std::string> inputProblem(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return "'" + path +
           "' is not a file; merge reads each records file twice (to check the run, then to "
           "write it), so save it to a file first";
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
  return files.front().second.tests;
}

// Whether the files are the records of one run with every match exactly once, or up to the
// match where its tests had their verdicts; they come back in match order.
std::optional<std::string> checkShards(Shards& files) {
  const RunPlan& plan = files.front().second.plan;
  for (const auto& [path, file] : files) {
    if (!(file.plan == plan)) {
      return "'" + path + "' belongs to another run than '" + files.front().first +
             "' (their first lines differ)";
    }
  }
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.second.firstMatch < b.second.firstMatch;
  });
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
      return "'" + shard.first + "' holds " + std::to_string(file.judgedGames) + " games judged "
             "against perfect play (--analyse) and " + std::to_string(games - file.judgedGames) +
             " that were not; a summary of them would judge only part of the run";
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

struct Written {
  Output output;
  std::optional<OutputPath> path;
  WriteMode mode;
};

// The merged records and PGN, written a few megabytes at a time with one write per file;
// when a write fails (a full disk), both files are cut back to the last match that reached
// both whole, as a run's files are.
class MatchWriter {
 public:
  MatchWriter(Output& records, Output& pgn) : files_{{{records, {}, {}}, {pgn, {}, {}}}} {}

  // False once a write has failed.
  bool add(std::string_view records, std::string_view pgn) {
    if (!failure_.empty()) {
      return false;
    }
    for (auto [file, text] : {std::pair{&files_[0], records}, std::pair{&files_[1], pgn}}) {
      if (file->output.isOpen()) {
        file->pending.append(text);
        file->ends.push_back(file->pending.size());
      }
    }
    return std::max(files_[0].pending.size(), files_[1].pending.size()) < FlushBytes || flush();
  }

  // Writes what is pending; false, with the files cut back and the message kept, when a
  // write failed.
  bool flush();
  const std::string& failure() const { return failure_; }

 private:
  static constexpr std::size_t FlushBytes = std::size_t{8} << 20;
  struct File {
    Output& output;
    std::string pending;
    std::vector<std::size_t> ends;
  };
  std::array<File, 2> files_;
  std::string failure_;
};

bool MatchWriter::flush() {
  if (!failure_.empty()) {
    return false;
  }
  std::size_t kept = std::max(files_[0].ends.size(), files_[1].ends.size());
  std::array<off_t, 2> starts{};
  for (std::size_t k = 0; k < files_.size(); ++k) {
    File& file = files_[k];
    if (!file.output.isOpen()) {
      continue;
    }
    const int descriptor = file.output.descriptor();
    starts[k] = lseek(descriptor, 0, SEEK_END);
    std::size_t done = 0;
    while (done < file.pending.size()) {
      const ssize_t wrote =
          ::write(descriptor, file.pending.data() + done, file.pending.size() - done);
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote <= 0) {
        failure_ = "writing '" + file.output.name() +
                   "' failed: " + std::strerror(wrote < 0 ? errno : ENOSPC);
        break;
      }
      done += static_cast<std::size_t>(wrote);
    }
    kept = std::min(kept, static_cast<std::size_t>(
                              std::upper_bound(file.ends.begin(), file.ends.end(), done) -
                              file.ends.begin()));
  }
  if (!failure_.empty()) {
    for (std::size_t k = 0; k < files_.size(); ++k) {
      File& file = files_[k];
      if (file.output.isOpen() && starts[k] >= 0) {
        const off_t keptBytes = static_cast<off_t>(kept == 0 ? 0 : file.ends[kept - 1]);
        if (ftruncate(file.output.descriptor(), starts[k] + keptBytes) != 0) {
          // A pipe or a device keeps what reached it.
        }
      }
    }
  }
  for (File& file : files_) {
    file.pending.clear();
    file.ends.clear();
  }
  return failure_.empty();
}

}  // namespace

int runMerge(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  const auto fail = [&](int status, const std::string& message) {
    std::fprintf(err, "mill-arena: %s\n", message.c_str());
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
  Written written[] = {
      {{}, {}, WriteMode::Fresh}, {{}, {}, WriteMode::Fresh}, {{}, {}, WriteMode::Replace}};
  const std::string* names[] = {&options.records, &options.pgn, &options.json};
  for (std::size_t i = 0; i < std::size(written); ++i) {
    if (names[i]->empty()) {
      continue;
    }
    auto checked = checkOutputPath(*names[i], written[i].mode);
    if (const auto* problem = std::get_if<std::string>(&checked)) {
      return fail(ExitBadInput, *problem);
    }
    written[i].path = std::get<OutputPath>(checked);
  }
  Shards files;
  for (const std::string& path : options.inputs) {
    if (auto problem = inputProblem(path)) {
      return fail(ExitBadInput, *problem);
    }
    auto read = readRecordFile(path, MergeProblem);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
      return fail(ExitBadInput, failure->message);
    }
    files.emplace_back(path, std::move(std::get<RecordFile>(read)));
  }
  if (auto error = checkShards(files)) {
    return fail(ExitBadInput, *error);
  }
  if (auto error = checkJudged(files)) {
    return fail(ExitBadInput, *error);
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
  std::vector<std::string> problems;
  const auto write = [&](Written& file, const std::string& text) {
    if (file.output.isOpen() && !file.output.write(text)) {
      problems.push_back("writing '" + file.output.name() + "' failed: " + std::strerror(errno));
      file.output.discard();
    }
  };
  const RunPlan& plan = files.front().second.plan;
  write(written[0], runLine(plan));
  for (Written& file : written) {
    if (file.output.isOpen() && !file.output.flush()) {
      problems.push_back("writing '" + file.output.name() + "' failed: " + std::strerror(errno));
      file.output.discard();
    }
  }
  Statistics statistics(tableOrder(plan));
  MatchWriter games(written[0].output, written[1].output);
  RecordReading reading;
  if (written[0].output.isOpen() || written[1].output.isOpen()) {
    const bool records = written[0].output.isOpen();
    const bool pgn = written[1].output.isOpen();
    reading.text = [records, pgn](const GameRecord& record, std::string& line, std::string& text) {
      appendGameTexts(record, records ? &line : nullptr, pgn ? &text : nullptr);
    };
  }
  bool stopped = false;
  reading.perMatch = [&](const GameRecord& first, const GameRecord& second,
                         std::string_view records, std::string_view pgn) {
    if (stopped) {
      return;
    }
    statistics.addMatch(first, second);
    stopped = !games.add(records, pgn);
  };
  reading.stopRequested = [&] { return stopped; };
  for (const auto& [path, file] : files) {
    auto again = readRecordFile(path, MergeProblem, reading);
    if (!games.flush()) {
      stopped = true;
    }
    if (stopped) {
      break;
    }
    // A file written to or replaced meanwhile, as a shard still being played would be.
    const auto* reread = std::get_if<RecordFile>(&again);
    if (reread == nullptr || reread->matches != file.matches ||
        reread->keptBytes != file.keptBytes) {
      for (Written& output : written) {
        output.output.discard();
      }
      return fail(ExitWriteFailed, "'" + path + "' changed while it was merged; merge again");
    }
  }
  if (stopped) {
    // The summary counts the matches that reached the files; the run is not whole.
    problems.push_back(games.failure() +
                       "; the merged records and PGN are cut back to whole matches and the "
                       "summary is not written");
    for (Written& file : written) {
      if (file.output.isOpen() && file.mode == WriteMode::Replace) {
        file.output.discard();
      } else if (file.output.isOpen()) {
        file.output.finish();
      }
    }
    for (const std::string& problem : problems) {
      std::fprintf(err, "mill-arena: %s\n", problem.c_str());
    }
    return ExitWriteFailed;
  }
  RunFacts facts;
  facts.seed = plan.seed;
  facts.plannedMatches = totalMatches(plan);
  facts.openings = plan.openings;
  facts.tests = runTests(files).results();
  facts.stoppedByTests = runTests(files).decided() && statistics.matches() < facts.plannedMatches;
  const Summary summary = summarize(statistics, facts);
  write(written[2], summaryJson(summary));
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
    std::fprintf(err, "mill-arena: %s\n", problem.c_str());
  }
  return problems.empty() ? ExitDone : ExitWriteFailed;
}

}  // namespace mill::arena
