#include "arena/tournament.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <variant>

#include "arena/bench.h"
#include "arena/options.h"
#include "arena/runner.h"
#include "arena/schedule.h"
#include "arena/statistics.h"
#include "arena/summary.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

constexpr std::size_t WriteBuffer = 1 << 20;

struct Failure {
  int status;
  std::string message;
};

int defaultThreads() {
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

std::uint64_t seedFromTimeOfDay() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

std::string systemError() {
  return std::strerror(errno);
}

// An output file, opened before any game so that a bad name is caught in time.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  std::optional<std::string> open(const std::string& path, const char* mode) {
    path_ = path;
    file_ = std::fopen(path.c_str(), mode);
    if (file_ == nullptr) {
      return "cannot write '" + path + "': " + systemError();
    }
    std::setvbuf(file_, nullptr, _IOFBF, WriteBuffer);
    return std::nullopt;
  }

  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  bool write(std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  }
  bool flush() { return std::fflush(file_) == 0; }
  bool close() {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

// What an earlier run left in its records file.
struct Resumed {
  RunPlan plan;
  std::uint64_t matches = 0;
  // Where the last whole match ends; anything behind it is cut off and played again.
  std::uintmax_t keptBytes = 0;
};

std::optional<std::string> checkPlanTeams(const RunPlan& plan) {
  for (const int team : plan.teams) {
    if (team == KeyboardTeam || rosterPlayer(team) == nullptr) {
      return "team " + std::to_string(team) + " has no computer player in this program";
    }
  }
  if (plan.gauntlet != 0 &&
      (plan.gauntlet == KeyboardTeam || rosterPlayer(plan.gauntlet) == nullptr)) {
    return "team " + std::to_string(plan.gauntlet) + " has no computer player in this program";
  }
  if (plan.matchesPerPairing > MaxMatches) {
    return "more matches per pairing than the " + std::to_string(MaxMatches) + " a run may have";
  }
  return checkTeams(plan.teams, plan.gauntlet, plan.self);
}

// Reads the records file of an earlier run. `perMatch` gets each whole match, in order.
std::variant<Resumed, Failure> readRecords(
    const std::string& path,
    const std::function<void(const GameRecord&, const GameRecord&)>& perMatch) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Failure{ExitBadInput, "cannot read '" + path + "': " + systemError()};
  }
  const auto damaged = [&](std::uint64_t lineNo, const std::string& what) {
    return Failure{ExitBadInput, "'" + path + "' line " + std::to_string(lineNo) + ": " + what +
                                     "; it cannot be resumed"};
  };
  Resumed resumed;
  std::string line;
  std::uint64_t lineNo = 0;
  std::uintmax_t offset = 0;
  std::optional<GameRecord> firstGame;
  std::vector<Pairing> all;
  while (std::getline(in, line)) {
    ++lineNo;
    const bool whole = !in.eof();
    offset += line.size() + (whole ? 1 : 0);
    if (!whole) {
      // Cut off in the middle of writing: played again.
      break;
    }
    if (lineNo == 1) {
      const std::optional<RunPlan> plan = parseRunLine(line);
      if (!plan) {
        return damaged(lineNo, "not the line that describes a run of mill-arena");
      }
      if (auto problem = checkPlanTeams(*plan)) {
        return damaged(lineNo, *problem);
      }
      resumed.plan = *plan;
      resumed.keptBytes = offset;
      all = pairings(resumed.plan);
      continue;
    }
    const std::optional<GameRecord> record = parseRecordLine(line);
    if (!record) {
      return damaged(lineNo, "not a game record");
    }
    const std::uint64_t match = resumed.matches + 1;
    const int game = firstGame ? 2 : 1;
    const Pairing pairing = pairingOfMatch(all, match);
    const bool expected =
        record->match == match && record->game == game &&
        (game == 1 ? record->first == pairing.first && record->second == pairing.second
                   : record->first == pairing.second && record->second == pairing.first);
    if (!expected || match > totalMatches(resumed.plan)) {
      return damaged(lineNo, "not game " + std::to_string(game) + " of match " +
                                 std::to_string(match) + " of this run");
    }
    if (game == 1) {
      firstGame = record;
      continue;
    }
    if (perMatch) {
      perMatch(*firstGame, *record);
    }
    firstGame.reset();
    ++resumed.matches;
    resumed.keptBytes = offset;
  }
  if (lineNo == 0 || resumed.plan.matchesPerPairing == 0) {
    return Failure{ExitBadInput, "'" + path + "' holds no run of mill-arena to resume"};
  }
  return resumed;
}

RunPlan planFromOptions(const Options& options) {
  RunPlan plan;
  plan.teams = options.teams.empty() ? computerTeams() : options.teams;
  plan.gauntlet = options.gauntlet;
  plan.matchesPerPairing = options.matches;
  plan.self = options.self;
  plan.seed = options.seed.value_or(seedFromTimeOfDay());
  return plan;
}

// Teams in the order the tables show them: the gauntlet's team first.
std::vector<int> tableOrder(const RunPlan& plan) {
  std::vector<int> teams;
  if (plan.gauntlet != 0) {
    teams.push_back(plan.gauntlet);
  }
  for (const int team : plan.teams) {
    if (team != plan.gauntlet) {
      teams.push_back(team);
    }
  }
  return teams;
}

int run(const Options& options, std::FILE* out, std::FILE* err) {
  const auto fail = [&](const Failure& failure) {
    std::fprintf(err, "mill-arena: %s\n", failure.message.c_str());
    return failure.status;
  };
  RunPlan plan;
  std::uint64_t firstMatch = 1;
  Output records;
  if (!options.resume.empty()) {
    auto read = readRecords(options.resume, {});
    if (const auto* failure = std::get_if<Failure>(&read)) {
      return fail(*failure);
    }
    const Resumed& resumed = std::get<Resumed>(read);
    plan = resumed.plan;
    firstMatch = resumed.matches + 1;
    std::error_code cutError;
    std::filesystem::resize_file(options.resume, resumed.keptBytes, cutError);
    if (cutError) {
      return fail({ExitBadInput, "cannot write '" + options.resume + "': " + cutError.message()});
    }
    if (auto error = records.open(options.resume, "a")) {
      return fail({ExitBadInput, *error});
    }
  } else {
    plan = planFromOptions(options);
    if (!options.records.empty()) {
      if (auto error = records.open(options.records, "w")) {
        return fail({ExitBadInput, *error});
      }
    }
  }
  Output pgn;
  if (!options.pgn.empty()) {
    if (auto error = pgn.open(options.pgn, "w")) {
      return fail({ExitBadInput, *error});
    }
  }
  Output json;
  const std::string jsonPartial = options.json + JsonPartialSuffix;
  if (!options.json.empty()) {
    std::error_code kindError;
    if (std::filesystem::is_directory(options.json, kindError)) {
      return fail({ExitBadInput, "cannot write '" + options.json + "': it is a directory"});
    }
    if (auto error = json.open(jsonPartial, "w")) {
      return fail({ExitBadInput,
                   "cannot write the summary beside '" + options.json + "': " + systemError()});
    }
  }

  Statistics statistics(tableOrder(plan));
  bool writeFailed = false;
  std::string writeProblem;
  const auto noteFailure = [&](const Output& output) {
    writeFailed = true;
    writeProblem = "writing '" + output.path() + "' failed: " + systemError();
    return false;
  };
  if (!options.resume.empty()) {
    readRecords(options.resume, [&](const GameRecord& first, const GameRecord& second) {
      statistics.addMatch(first, second);
      if (pgn.isOpen() && !writeFailed && !pgn.write(pgnGame(first) + pgnGame(second))) {
        noteFailure(pgn);
      }
    });
  } else if (records.isOpen() && (!records.write(runLine(plan)) || !records.flush())) {
    noteFailure(records);
  }

  const std::uint64_t planned = totalMatches(plan);
  RunSettings settings;
  settings.plan = plan;
  settings.firstMatch = firstMatch;
  settings.threads = options.threads == 0 ? defaultThreads() : options.threads;
  settings.moveSeconds = options.moveSeconds;
  settings.formatRecords = records.isOpen();
  settings.formatPgn = pgn.isOpen();
  settings.progress = true;
  const std::string kind = plan.gauntlet != 0
                               ? "gauntlet of team " + std::to_string(plan.gauntlet) + " against"
                               : std::string("round robin of");
  const std::string resuming =
      firstMatch > 1 ? "resuming at match " + std::to_string(firstMatch) + ", " : "";
  std::fprintf(
      out, "mill-arena: seed %llu, %s teams %s%s, %llu matches per pairing, %s%d threads\n",
      static_cast<unsigned long long>(plan.seed), kind.c_str(), teamListText(plan.teams).c_str(),
      plan.self ? " and each against itself" : "",
      static_cast<unsigned long long>(plan.matchesPerPairing), resuming.c_str(), settings.threads);
  std::fflush(out);

  RunEnd end;
  if (!writeFailed) {
    installInterruptHandlers();
    end = playMatches(
        settings,
        [&](const PlayedMatch& played) {
          statistics.addMatch(played.games[0], played.games[1]);
          if (records.isOpen() && !records.write(played.recordLines)) {
            return noteFailure(records);
          }
          if (pgn.isOpen() && !pgn.write(played.pgn)) {
            return noteFailure(pgn);
          }
          return true;
        },
        [&] {
          if (records.isOpen() && !records.flush()) {
            return noteFailure(records);
          }
          if (pgn.isOpen() && !pgn.flush()) {
            return noteFailure(pgn);
          }
          return true;
        });
  }
  for (Output* output : {&records, &pgn}) {
    if (output->isOpen() && !writeFailed && !output->close()) {
      noteFailure(*output);
    }
  }

  RunFacts facts;
  facts.seed = plan.seed;
  facts.plannedMatches = planned;
  facts.interrupted = end.interrupted || writeFailed;
  std::fputs(summaryText(statistics, facts).c_str(), out);
  std::fflush(out);
  if (json.isOpen()) {
    std::error_code renameError;
    if (!json.write(summaryJson(statistics, facts)) || !json.close()) {
      noteFailure(json);
    } else {
      std::filesystem::rename(jsonPartial, options.json, renameError);
      if (renameError) {
        std::error_code removeError;
        std::filesystem::remove(jsonPartial, removeError);
        writeFailed = true;
        writeProblem = "cannot put the summary in '" + options.json + "': " + renameError.message();
      }
    }
  }
  if (writeFailed) {
    std::fprintf(err, "mill-arena: %s\n", writeProblem.c_str());
    return ExitWriteFailed;
  }
  return end.interrupted ? ExitInterrupted : ExitDone;
}

}  // namespace

int runArena(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  Options options;
  if (auto error = parseOptions(arguments, options)) {
    std::fprintf(err, "mill-arena: %s\n", error->c_str());
    return ExitBadInput;
  }
  if (options.help) {
    std::fputs(UsageText, out);
    return ExitDone;
  }
  if (options.bench) {
    runBench(options.threads == 0 ? defaultThreads() : options.threads, out);
    return ExitDone;
  }
  return run(options, out, err);
}

}  // namespace mill::arena
