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
#include "arena/report.h"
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

  std::optional<std::string> check(const std::string& name, WriteMode writeMode,
                                   const std::string& what = {}) {
    mode = writeMode;
    if (name.empty()) {
      return std::nullopt;
    }
    auto checked = checkOutputPath(name, mode, what);
    if (const auto* problem = std::get_if<std::string>(&checked)) {
      return *problem;
    }
    path = std::get<OutputPath>(checked);
    return std::nullopt;
  }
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

  bool noteFailure(const Output& output) {
    writeFailed = true;
    problems.push_back("writing '" + output.name() + "' failed: " + systemError());
    return false;
  }

  void print(const std::string& text) {
    if (!outFailed && (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0)) {
      outFailed = true;
      problems.push_back("writing the summary to standard output failed: " + systemError());
    }
  }

  // Opens every output and probes it and standard output; until all are ready none is
  // changed, then fresh files are emptied and resumed records cut to `keptBytes`.
  std::optional<Failure> open(std::uintmax_t keptBytes) {
    Planned* const all[] = {&records, &pgn, &json, &html};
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
        return Failure{ExitBadInput, *error};
      }
    }
    if (auto problem = probeStream(out)) {
      abandonAll();
      return Failure{ExitBadInput, "cannot write the summary to standard output: " + *problem};
    }
    for (Planned* planned : all) {
      if (auto error = planned->output.commit(keptBytes)) {
        abandonAll();
        return Failure{ExitWriteFailed, *error};
      }
    }
    return std::nullopt;
  }

  // Closes the records and the PGN; after a failed write they are left as they are.
  void closeGames() {
    for (Planned* planned : {&records, &pgn}) {
      if (!planned->output.isOpen()) {
        continue;
      }
      if (writeFailed) {
        planned->output.discard();
      } else if (auto error = planned->output.finish()) {
        writeFailed = true;
        problems.push_back(*error);
      }
    }
  }

  // The summary goes to every place asked for, whatever failed before; the report with it.
  void writeSummary(const Summary& summary, const KeptGames& games) {
    print(summaryText(summary));
    if (!json.output.isOpen() && !html.output.isOpen()) {
      return;
    }
    const std::string jsonText = summaryJson(summary);
    writeWhole(json.output, jsonText);
    if (html.output.isOpen()) {
      writeWhole(html.output, reportPage(jsonText, games));
    }
  }

  void writeWhole(Output& output, const std::string& text) {
    if (!output.isOpen()) {
      return;
    }
    if (!output.write(text)) {
      noteFailure(output);
      output.discard();
    } else if (auto error = output.finish()) {
      problems.push_back(*error);
    }
  }
};

// Where a run starts: its plan, and what earlier runs of it already played.
struct Start {
  RunPlan plan;
  std::uint64_t firstMatch = 1;
  std::uintmax_t keptBytes = 0;
  Statistics statistics;
};

// Checks every output, then reads back the records to resume; changes nothing.
std::variant<Start, Failure> prepare(const Options& options, Outputs& outputs) {
  const bool resuming = !options.resume.empty();
  for (auto [planned, name, mode, what] :
       {std::tuple{&outputs.records, resuming ? std::string() : options.records, WriteMode::Fresh,
                   ""},
        std::tuple{&outputs.pgn, options.pgn, WriteMode::Fresh, ""},
        std::tuple{&outputs.json, options.json, WriteMode::Replace, "the summary"},
        std::tuple{&outputs.html, options.html, WriteMode::Replace, "the report"}}) {
    if (auto problem = planned->check(name, mode, what)) {
      return Failure{ExitBadInput, *problem};
    }
  }
  if (!resuming) {
    const RunPlan plan = planFromOptions(options);
    return Start{plan, 1, 0, Statistics(tableOrder(plan))};
  }
  catchInterruptsWhileReading();
  auto read = readRecords(options.resume, {});
  if (auto* failure = std::get_if<Failure>(&read)) {
    return *failure;
  }
  Resumed& resumed = std::get<Resumed>(read);
  if (auto problem = checkReplay(options.resume, resumed)) {
    return Failure{ExitBadInput, *problem};
  }
  if (auto problem = outputs.records.check(options.resume, WriteMode::Append)) {
    return Failure{ExitBadInput, *problem};
  }
  if (interruptedWhileReading()) {
    return Failure{ExitInterrupted, "stopped before the run went on; no file was changed"};
  }
  return Start{resumed.plan, resumed.matches + 1, resumed.keptBytes,
               std::move(resumed.statistics)};
}

std::string headerLine(const RunPlan& plan, std::uint64_t firstMatch, int threads) {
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
      static_cast<unsigned long long>(plan.matchesPerPairing), resumingAt.c_str(), threads);
  return header;
}

int run(const Options& options, std::FILE* out, std::FILE* err) {
  const auto fail = [&](const Failure& failure) {
    std::fprintf(err, "mill-arena: %s\n", failure.message.c_str());
    return failure.status;
  };
  Outputs outputs;
  outputs.out = out;
  auto prepared = prepare(options, outputs);
  if (const auto* failure = std::get_if<Failure>(&prepared)) {
    return fail(*failure);
  }
  Start& start = std::get<Start>(prepared);
  if (auto failure = outputs.open(start.keptBytes)) {
    return fail(*failure);
  }
  Output& records = outputs.records.output;
  Output& pgn = outputs.pgn.output;
  KeptGames keptGames;
  const auto keepForReport = [&](const GameRecord& first, const GameRecord& second) {
    if (outputs.html.output.isOpen()) {
      keptGames.add(first);
      keptGames.add(second);
    }
  };

  bool interrupted = false;
  if (!options.resume.empty() && (pgn.isOpen() || outputs.html.output.isOpen())) {
    // The PGN and the report's games of the matches played before.
    auto read = readRecords(options.resume, [&](const GameRecord& first, const GameRecord& second) {
      keepForReport(first, second);
      if (pgn.isOpen() && !outputs.writeFailed && !pgn.write(pgnGame(first) + pgnGame(second))) {
        outputs.noteFailure(pgn);
      }
    });
    if (const auto* failure = std::get_if<Failure>(&read)) {
      interrupted = true;
      if (failure->status != ExitInterrupted) {
        outputs.problems.push_back(failure->message);
        outputs.writeFailed = true;
      }
    }
  }
  if (options.resume.empty() && records.isOpen() &&
      (!records.write(runLine(start.plan)) || !records.flush())) {
    outputs.noteFailure(records);
  }

  RunSettings settings;
  settings.plan = start.plan;
  settings.firstMatch = start.firstMatch;
  settings.threads = options.threads == 0 ? defaultThreads() : options.threads;
  settings.moveSeconds = options.moveSeconds;
  settings.formatRecords = records.isOpen();
  settings.formatPgn = pgn.isOpen();
  settings.progress = true;
  outputs.print(headerLine(start.plan, start.firstMatch, settings.threads));

  RunEnd end;
  if (!outputs.writeFailed && !interrupted) {
    installInterruptHandlers();
    end = playMatches(
        settings,
        [&](const PlayedMatch& played) {
          start.statistics.addMatch(played.games[0], played.games[1]);
          keepForReport(played.games[0], played.games[1]);
          if (records.isOpen() && !records.write(played.recordLines)) {
            return outputs.noteFailure(records);
          }
          if (pgn.isOpen() && !pgn.write(played.pgn)) {
            return outputs.noteFailure(pgn);
          }
          return true;
        },
        [&] {
          if (records.isOpen() && !records.flush()) {
            return outputs.noteFailure(records);
          }
          if (pgn.isOpen() && !pgn.flush()) {
            return outputs.noteFailure(pgn);
          }
          return true;
        });
  }
  outputs.closeGames();

  RunFacts facts;
  facts.seed = start.plan.seed;
  facts.plannedMatches = totalMatches(start.plan);
  facts.interrupted = end.interrupted || interrupted || outputs.writeFailed;
  outputs.writeSummary(summarize(start.statistics, facts), keptGames);
  for (const std::string& problem : outputs.problems) {
    std::fprintf(err, "mill-arena: %s\n", problem.c_str());
  }
  if (!outputs.problems.empty()) {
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
