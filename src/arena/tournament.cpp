#include "arena/tournament.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>
#include <thread>
#include <variant>

#include "arena/bench.h"
#include "arena/options.h"
#include "arena/outputs.h"
#include "arena/runner.h"
#include "arena/schedule.h"
#include "arena/statistics.h"
#include "arena/summary.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

struct Failure {
  int status;
  std::string message;
};

// Requests to stop that arrive while an earlier run's records are read back, before the
// runner takes the signals over.
std::atomic<int> interruptsWhileReading{0};

void onSignalWhileReading(int /*signal*/) {
  interruptsWhileReading.fetch_add(1, std::memory_order_relaxed);
}

void catchInterruptsWhileReading() {
  interruptsWhileReading.store(0);
  struct sigaction action {};
  action.sa_handler = onSignalWhileReading;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

bool interruptedWhileReading() {
  return interruptsWhileReading.load(std::memory_order_relaxed) > 0;
}

int defaultThreads() {
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

std::uint64_t seedFromTimeOfDay() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

std::string systemError() {
  return std::strerror(errno);
}

using Match = std::array<GameRecord, GamesPerMatch>;

// What an earlier run left in its records file.
struct Resumed {
  RunPlan plan;
  std::uint64_t matches = 0;
  // Where the last whole match ends; anything behind it is cut off and played again.
  std::uintmax_t keptBytes = 0;
  // The first and the last whole match, to be played again as a check.
  Match first;
  Match last;
  // What the whole matches add up to.
  Statistics statistics;
};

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

// Reads the records file of an earlier run, changing nothing. `perMatch` gets each whole
// match, in order. A request to stop ends the reading with ExitInterrupted.
std::variant<Resumed, Failure> readRecords(
    const std::string& path, const std::function<void(const GameRecord&, const GameRecord&)>& perMatch) {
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
    if (interruptedWhileReading()) {
      return Failure{ExitInterrupted,
                     "stopped while reading '" + path + "' back; no file was changed"};
    }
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
      resumed.statistics = Statistics(tableOrder(resumed.plan));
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
    resumed.statistics.addMatch(*firstGame, *record);
    if (perMatch) {
      perMatch(*firstGame, *record);
    }
    resumed.last = {*firstGame, *record};
    if (match == 1) {
      resumed.first = resumed.last;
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

// Match `match` of the plan played once more on its own.
Match replay(const RunPlan& plan, std::uint64_t match) {
  // The plan cut short behind the match: the games of a match depend only on the run's
  // seed and the match's place.
  const std::uint64_t pairingCount = pairings(plan).size();
  RunSettings settings;
  settings.plan = plan;
  settings.plan.matchesPerPairing = (match + pairingCount - 1) / pairingCount;
  settings.firstMatch = match;
  settings.threads = 1;
  Match games;
  playMatches(settings, [&](const PlayedMatch& played) {
    if (played.match == match) {
      games = played.games;
    }
    return true;
  });
  return games;
}

bool sameGame(const GameRecord& recorded, const GameRecord& replayed) {
  if (recorded.end != GameEnd::Stopped) {
    return recordLine(recorded) == recordLine(replayed);
  }
  // A stopped game is the beginning of the game played out.
  return recorded.match == replayed.match && recorded.game == replayed.game &&
         recorded.first == replayed.first && recorded.second == replayed.second &&
         recorded.moveCount <= replayed.moveCount &&
         std::equal(recorded.answers.begin(), recorded.answers.begin() + recorded.moveCount,
                    replayed.answers.begin());
}

// Whether the first and the last whole match of the records are the games the run's line
// gives: records of another run, or changed by hand, are not continued.
std::optional<std::string> checkReplay(const std::string& path, const Resumed& resumed) {
  if (resumed.matches == 0) {
    return std::nullopt;
  }
  std::vector<std::pair<std::uint64_t, const Match*>> checked{{1, &resumed.first}};
  if (resumed.matches > 1) {
    checked.emplace_back(resumed.matches, &resumed.last);
  }
  for (const auto& [match, games] : checked) {
    const Match& recorded = *games;
    const Match replayed = replay(resumed.plan, match);
    for (std::size_t game = 0; game < recorded.size(); ++game) {
      if (!sameGame(recorded[game], replayed[game])) {
        return "'" + path + "': game " + std::to_string(game + 1) + " of match " +
               std::to_string(match) +
               " is not the game the run's seed gives; it cannot be resumed";
      }
    }
  }
  return std::nullopt;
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

// One output the command line asked for, from its check to its last byte.
struct Planned {
  Output output;
  std::optional<OutputPath> path;
  WriteMode mode = WriteMode::Fresh;

  std::optional<std::string> check(const std::string& name, WriteMode writeMode) {
    mode = writeMode;
    if (name.empty()) {
      return std::nullopt;
    }
    auto checked = checkOutputPath(name, mode);
    if (const auto* problem = std::get_if<std::string>(&checked)) {
      return *problem;
    }
    path = std::get<OutputPath>(checked);
    return std::nullopt;
  }
};

int run(const Options& options, std::FILE* out, std::FILE* err) {
  const auto fail = [&](const Failure& failure) {
    std::fprintf(err, "mill-arena: %s\n", failure.message.c_str());
    return failure.status;
  };
  const bool resuming = !options.resume.empty();
  Planned records;
  Planned pgn;
  Planned json;
  // Every output is checked before anything is read back or opened.
  for (auto [planned, name, mode] :
       {std::tuple{&records, resuming ? std::string() : options.records, WriteMode::Fresh},
        std::tuple{&pgn, options.pgn, WriteMode::Fresh},
        std::tuple{&json, options.json, WriteMode::Replace}}) {
    if (auto problem = planned->check(name, mode)) {
      return fail({ExitBadInput, *problem});
    }
  }

  RunPlan plan;
  std::uint64_t firstMatch = 1;
  std::uintmax_t keptBytes = 0;
  std::optional<Statistics> statistics;
  if (resuming) {
    catchInterruptsWhileReading();
    auto read = readRecords(options.resume, {});
    if (const auto* failure = std::get_if<Failure>(&read)) {
      return fail(*failure);
    }
    const Resumed& resumed = std::get<Resumed>(read);
    if (auto problem = checkReplay(options.resume, resumed)) {
      return fail({ExitBadInput, *problem});
    }
    if (auto problem = records.check(options.resume, WriteMode::Append)) {
      return fail({ExitBadInput, *problem});
    }
    if (interruptedWhileReading()) {
      return fail({ExitInterrupted, "stopped before the run went on; no file was changed"});
    }
    plan = resumed.plan;
    firstMatch = resumed.matches + 1;
    keptBytes = resumed.keptBytes;
    statistics.emplace(resumed.statistics);
  } else {
    plan = planFromOptions(options);
    statistics.emplace(tableOrder(plan));
  }

  // Opened together and probed; until every one is ready, none is changed.
  Planned* const all[] = {&records, &pgn, &json};
  const auto abandonAll = [&] {
    for (Planned* planned : all) {
      planned->output.abandon();
    }
  };
  for (Planned* planned : all) {
    if (!planned->path) {
      continue;
    }
    if (auto error = planned->output.open(*planned->path, planned->mode)) {
      abandonAll();
      return fail({ExitBadInput, *error});
    }
  }
  if (auto problem = probeStream(out)) {
    abandonAll();
    return fail({ExitBadInput, "cannot write the summary to standard output: " + *problem});
  }
  for (Planned* planned : all) {
    if (auto error = planned->output.commit(keptBytes)) {
      abandonAll();
      return fail({ExitWriteFailed, *error});
    }
  }

  std::vector<std::string> problems;
  bool writeFailed = false;
  const auto noteFailure = [&](const Output& output) {
    writeFailed = true;
    problems.push_back("writing '" + output.name() + "' failed: " + systemError());
    return false;
  };
  bool outFailed = false;
  const auto print = [&](const std::string& text) {
    if (!outFailed && (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0)) {
      outFailed = true;
      problems.push_back("writing the summary to standard output failed: " + systemError());
    }
  };
  bool interrupted = false;
  if (resuming && pgn.output.isOpen()) {
    // The PGN of the games played before.
    auto read = readRecords(options.resume, [&](const GameRecord& first, const GameRecord& second) {
      if (!writeFailed && !pgn.output.write(pgnGame(first) + pgnGame(second))) {
        noteFailure(pgn.output);
      }
    });
    if (const auto* failure = std::get_if<Failure>(&read)) {
      interrupted = true;
      if (failure->status != ExitInterrupted) {
        problems.push_back(failure->message);
        writeFailed = true;
      }
    }
  }
  if (!resuming && records.output.isOpen() &&
      (!records.output.write(runLine(plan)) || !records.output.flush())) {
    noteFailure(records.output);
  }

  const std::uint64_t planned = totalMatches(plan);
  RunSettings settings;
  settings.plan = plan;
  settings.firstMatch = firstMatch;
  settings.threads = options.threads == 0 ? defaultThreads() : options.threads;
  settings.moveSeconds = options.moveSeconds;
  settings.formatRecords = records.output.isOpen();
  settings.formatPgn = pgn.output.isOpen();
  settings.progress = true;
  const std::string kind = plan.gauntlet != 0
                               ? "gauntlet of team " + std::to_string(plan.gauntlet) + " against"
                               : std::string("round robin of");
  const std::string resumingAt =
      firstMatch > 1 ? "resuming at match " + std::to_string(firstMatch) + ", " : "";
  char header[512];
  std::snprintf(
      header, sizeof header,
      "mill-arena: seed %llu, %s teams %s%s, %llu matches per pairing, %s%d threads\n",
      static_cast<unsigned long long>(plan.seed), kind.c_str(), teamListText(plan.teams).c_str(),
      plan.self ? " and each against itself" : "",
      static_cast<unsigned long long>(plan.matchesPerPairing), resumingAt.c_str(), settings.threads);
  print(header);

  RunEnd end;
  if (!writeFailed && !interrupted) {
    installInterruptHandlers();
    end = playMatches(
        settings,
        [&](const PlayedMatch& played) {
          statistics->addMatch(played.games[0], played.games[1]);
          if (records.output.isOpen() && !records.output.write(played.recordLines)) {
            return noteFailure(records.output);
          }
          if (pgn.output.isOpen() && !pgn.output.write(played.pgn)) {
            return noteFailure(pgn.output);
          }
          return true;
        },
        [&] {
          if (records.output.isOpen() && !records.output.flush()) {
            return noteFailure(records.output);
          }
          if (pgn.output.isOpen() && !pgn.output.flush()) {
            return noteFailure(pgn.output);
          }
          return true;
        });
  }
  for (Planned* output : {&records, &pgn}) {
    if (!output->output.isOpen()) {
      continue;
    }
    if (writeFailed) {
      output->output.discard();
    } else if (auto error = output->output.finish()) {
      writeFailed = true;
      problems.push_back(*error);
    }
  }

  RunFacts facts;
  facts.seed = plan.seed;
  facts.plannedMatches = planned;
  facts.interrupted = end.interrupted || interrupted || writeFailed;
  // The summary goes to every place asked for, whatever failed before.
  const Summary summary = summarize(*statistics, facts);
  print(summaryText(summary));
  if (json.output.isOpen()) {
    if (!json.output.write(summaryJson(summary))) {
      noteFailure(json.output);
      json.output.discard();
    } else if (auto error = json.output.finish()) {
      writeFailed = true;
      problems.push_back(*error);
    }
  }
  for (const std::string& problem : problems) {
    std::fprintf(err, "mill-arena: %s\n", problem.c_str());
  }
  if (!problems.empty()) {
    return ExitWriteFailed;
  }
  return end.interrupted || interrupted ? ExitInterrupted : ExitDone;
}

}  // namespace

int runArena(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  Options options;
  if (auto error = parseOptions(arguments, options)) {
    std::fprintf(err, "mill-arena: %s\n", error->c_str());
    return ExitBadInput;
  }
  if (options.help) {
    std::fputs(usageText().c_str(), out);
    return ExitDone;
  }
  if (options.bench) {
    runBench(options.threads == 0 ? defaultThreads() : options.threads, out);
    return ExitDone;
  }
  return run(options, out, err);
}

}  // namespace mill::arena
