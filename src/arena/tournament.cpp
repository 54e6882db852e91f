#include "arena/tournament.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>
#include <variant>

#include "arena/analysis.h"
#include "arena/run/batch_output.h"
#include "arena/bench.h"
#include "arena/merge.h"
#include "arena/options.h"
#include "arena/outputs.h"
#include "arena/record_file.h"
#include "arena/report/report.h"
#include "arena/stats/run_tests.h"
#include "arena/run/runner.h"
#include "arena/schedule.h"
#include "arena/run/signals.h"
#include "arena/signature.h"
#include "arena/stats/statistics.h"
#include "arena/stats/summary.h"
#include "arena/stats/summary_json.h"
#include "arena/stats/summary_text.h"
#include "external/external_player.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

struct Failure {
  int status;
  std::string message;
};

// Ctrl-C while an earlier run's records are read back: the run does not go on.
bool interruptedWhileReading() {
  return interruptRequests() > 0;
}

// Seconds the stuck-player watchdog waits beyond a player in another program's own limits.
constexpr int StuckMargin = 5;

int defaultThreads() {
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

std::uint64_t seedFromTimeOfDay() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

std::string systemError() {
  return std::strerror(errno);
}

// Keeps the games of one match.
class MatchKeeper : public BatchSink {
 public:
  explicit MatchKeeper(std::uint64_t match) : match_(match) {}
  int take(const Batch& batch, int matches) override {
    if (match_ >= batch.firstMatch &&
        match_ < batch.firstMatch + static_cast<std::uint64_t>(matches)) {
      games = batch.games[static_cast<std::size_t>(match_ - batch.firstMatch)];
    }
    return matches;
  }
  Match games;

 private:
  std::uint64_t match_;
};

bool perfectPlays(const RunPlan& plan) {
  return plan.gauntlet == PerfectTeam ||
         std::find(plan.teams.begin(), plan.teams.end(), PerfectTeam) != plan.teams.end();
}

// Who plays a run, and the tables it needs: for the perfect player, and to judge the games.
class RunPlayers {
 public:
  const Roster& roster() const { return roster_; }
  // The judge of the run's games, or nullptr when they are not judged.
  GameAnalyser* analyser() { return analyser_ ? &*analyser_ : nullptr; }
  const solver::Solution* analysis() const { return analyser_ ? tables_.get() : nullptr; }

  std::optional<Failure> judgeGames(const Options& options) {
    if (auto failure = loadTables(options)) {
      return failure;
    }
    if (!analyser_) {
      analyser_.emplace(*tables_);
    }
    return std::nullopt;
  }

  // Seats the perfect player when the plan has it.
  std::optional<Failure> seat(const RunPlan& plan, const Options& options) {
    if (!perfectPlays(plan)) {
      return std::nullopt;
    }
    if (auto failure = loadTables(options)) {
      return failure;
    }
    addPerfectPlayer(roster_, tables_);
    return std::nullopt;
  }

 private:
  std::optional<Failure> loadTables(const Options& options) {
    if (tables_) {
      return std::nullopt;
    }
    try {
      tables_ = runTables(options.tables, options.solve);
    } catch (const std::exception& error) {
      return Failure{ExitBadInput, error.what()};
    }
    return std::nullopt;
  }

  Roster roster_ = builtInRoster();
  std::shared_ptr<const solver::Solution> tables_;
  std::optional<GameAnalyser> analyser_;
};

// Match `match` of the plan played once more on its own.
Match replay(const RunPlan& plan, const Roster& roster, std::uint64_t match) {
  // The plan cut short behind the match: the games of a match depend only on the run's
  // seed and the match's place.
  const std::uint64_t pairingCount = pairings(plan).size();
  RunSettings settings;
  settings.plan = plan;
  settings.plan.matchesPerPairing = (match + pairingCount - 1) / pairingCount;
  settings.firstMatch = match;
  settings.lastMatch = match;
  settings.threads = 1;
  settings.roster = &roster;
  MatchKeeper keeper(match);
  playMatches(settings, keeper);
  return keeper.games;
}

bool sameGame(const GameRecord& recorded, const GameRecord& replayed) {
  if (recorded.end != GameEnd::Stopped) {
    // Whether the game was judged does not change the game.
    GameRecord played = replayed;
    played.analysis = recorded.analysis;
    return recordLine(recorded) == recordLine(played);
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
std::optional<std::string> checkReplay(const std::string& path, const RecordFile& resumed,
                                       const Roster& roster) {
  if (resumed.matches == 0) {
    return std::nullopt;
  }
  std::vector<std::pair<std::uint64_t, const Match*>> checked{{resumed.firstMatch, &resumed.first}};
  if (resumed.matches > 1) {
    checked.emplace_back(resumed.firstMatch + resumed.matches - 1, &resumed.last);
  }
  for (const auto& [match, games] : checked) {
    const Match& recorded = *games;
    const Match replayed = replay(resumed.plan, roster, match);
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
  plan.teams = runTeams(options);
  plan.gauntlet = options.gauntlet;
  plan.matchesPerPairing = options.matches;
  plan.self = options.self;
  plan.seed = options.seed.value_or(seedFromTimeOfDay());
  plan.sprt = options.sprt;
  plan.openings = options.openings;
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

const std::string ResumeProblem = "it cannot be resumed";

// Checks every output, then reads back the records to resume; changes nothing. Where the
// run starts: its plan and the slice of it to play (a fresh run's records, with no match
// yet), and what earlier runs of it already played.
std::variant<RecordFile, Failure> prepare(const Options& options, Outputs& outputs,
                                          RunPlayers& players) {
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
  if (options.analyse) {
    if (auto failure = players.judgeGames(options)) {
      return *failure;
    }
  }
  if (!resuming) {
    RecordFile fresh;
    fresh.plan = planFromOptions(options);
    fresh.shard = options.shard;
    fresh.statistics = Statistics(tableOrder(fresh.plan));
    if (options.shard) {
      const std::uint64_t total = totalMatches(fresh.plan);
      if (options.shard->count > total) {
        return Failure{ExitBadInput, "--shard " + std::to_string(options.shard->index) + "/" +
                                         std::to_string(options.shard->count) +
                                         ": the run has only " + std::to_string(total) +
                                         " matches"};
      }
      fresh.firstMatch = shardMatches(total, *options.shard).first;
    }
    if (auto failure = players.seat(fresh.plan, options)) {
      return *failure;
    }
    return fresh;
  }
  installInterruptHandlers();
  auto read = readRecordFile(options.resume, ResumeProblem, {}, interruptedWhileReading,
                             players.analyser());
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    return Failure{failure->interrupted ? ExitInterrupted : ExitBadInput, failure->message};
  }
  RecordFile& resumed = std::get<RecordFile>(read);
  // A run whose games were judged goes on judging them.
  if (resumed.matches > 0 && resumed.last[0].analysis.judged) {
    if (auto failure = players.judgeGames(options)) {
      return *failure;
    }
  }
  if (auto failure = players.seat(resumed.plan, options)) {
    return *failure;
  }
  if (auto problem = checkReplay(options.resume, resumed, players.roster())) {
    return Failure{ExitBadInput, *problem};
  }
  if (auto problem = outputs.records.check(options.resume, WriteMode::Append)) {
    return Failure{ExitBadInput, *problem};
  }
  if (interruptedWhileReading()) {
    return Failure{ExitInterrupted, "stopped before the run went on; no file was changed"};
  }
  return std::move(resumed);
}

// "1 team1, 2 team2, 8 mine": teams by number and by name.
std::string namedTeams(const std::vector<int>& teams) {
  std::string text;
  for (const int team : teams) {
    const std::string_view name = teamName(team);
    text += text.empty() ? "" : ", ";
    text += std::to_string(team);
    if (!name.empty()) {
      text += ' ';
      text += name;
    }
  }
  return text;
}

std::string headerLine(const RecordFile& start, int threads) {
  const RunPlan& plan = start.plan;
  const std::string kind = plan.gauntlet != 0
                               ? "gauntlet of team " + namedTeams({plan.gauntlet}) + " against"
                               : std::string("round robin of");
  std::string slice;
  if (start.shard) {
    slice = "shard " + std::to_string(start.shard->index) + "/" +
            std::to_string(start.shard->count) + " (matches " + std::to_string(start.firstMatch) +
            " to " + std::to_string(start.lastPlanned()) + "), ";
  }
  if (start.matches > 0) {
    slice += "resuming at match " + std::to_string(start.firstMatch + start.matches) + ", ";
  }
  char header[1024];
  std::snprintf(header, sizeof header,
                "mill-arena: seed %llu, %s teams %s%s, %llu matches per pairing, %s%d threads\n",
                static_cast<unsigned long long>(plan.seed), kind.c_str(),
                namedTeams(plan.teams).c_str(), plan.self ? " and each against itself" : "",
                static_cast<unsigned long long>(plan.matchesPerPairing), slice.c_str(), threads);
  return header;
}

// The players of a run: the built-in ones and those in other programs, each of those
// checked (it starts and tells its name) before any file is opened.
class RunRoster {
 public:
  // The players in other programs beside those of `base`.
  std::optional<Failure> build(const Options& options, const Roster& base) {
    roster_ = base;
    external::Limits limits;
    limits.move = std::chrono::seconds(options.moveSeconds);
    limits.startup = std::chrono::seconds(options.startupSeconds);
    for (const PlayerOption& player : options.players) {
      programs_.add(player.name, player.words, limits);
    }
    if (auto problem = programs_.check(options.playerLogs, PlayerLogBytes)) {
      const PlayerOption& player = options.players[problem->index];
      return Failure{ExitBadInput,
                     "--player " + player.name + " ('" + player.command + "'): " + problem->message};
    }
    for (std::size_t index = 0; index < options.players.size(); ++index) {
      const PlayerOption& player = options.players[index];
      roster_.add(player.team, player.name, [this, index] { return programs_.make(index); });
    }
    nameTeamsOf(roster_);
    return std::nullopt;
  }

  const Roster& roster() const { return roster_; }

 private:
  // A player's log of its standard error is kept to this size.
  static constexpr std::size_t PlayerLogBytes = 16 << 20;
  Roster roster_;
  external::PlayerPrograms programs_;
};

int run(const Options& options, std::FILE* out, std::FILE* err) {
  const auto fail = [&](const Failure& failure) {
    std::fprintf(err, "mill-arena: %s\n", failure.message.c_str());
    return failure.status;
  };
  // Requests to stop count from here: those while the records of an earlier run are read
  // back keep the run from going on.
  clearInterrupts();
  Outputs outputs;
  outputs.out = out;
  RunPlayers players;
  auto prepared = prepare(options, outputs, players);
  if (const auto* failure = std::get_if<Failure>(&prepared)) {
    return fail(*failure);
  }
  RunRoster roster;
  if (auto failure = roster.build(options, players.roster())) {
    return fail(*failure);
  }
  RecordFile& start = std::get<RecordFile>(prepared);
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
  // A resumed run's tests start from the matches played before.
  RunTests tests(start.plan);
  if (!options.resume.empty() && (pgn.isOpen() || outputs.html.output.isOpen() || tests.any())) {
    // The PGN and the report's games of the matches played before.
    auto read = readRecordFile(
        options.resume, ResumeProblem,
        [&](const GameRecord& first, const GameRecord& second) {
          keepForReport(first, second);
          if (tests.any()) {
            tests.add({first, second});
          }
          if (pgn.isOpen() && !outputs.writeFailed &&
              !pgn.write(pgnGame(first) + pgnGame(second))) {
            outputs.noteFailure(pgn);
          }
        },
        interruptedWhileReading, players.analyser());
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
      interrupted = true;
      if (!failure->interrupted) {
        outputs.problems.push_back(failure->message);
        outputs.writeFailed = true;
      }
    }
  }
  if (options.resume.empty() && records.isOpen() &&
      (!records.write(runLine(start.plan, start.shard)) || !records.flush())) {
    outputs.noteFailure(records);
  }

  bool stoppedByTests = false;
  RunSettings settings;
  settings.plan = start.plan;
  settings.firstMatch = start.firstMatch + start.matches;
  settings.lastMatch = start.lastPlanned();
  settings.threads = options.threads == 0 ? defaultThreads() : options.threads;
  settings.roster = &roster.roster();
  // A player in another program may take its start-up time and its move time in one call,
  // and is ended by its own limits first.
  settings.moveLimit = std::chrono::seconds(
      options.players.empty() ? options.moveSeconds
                              : options.moveSeconds + options.startupSeconds + StuckMargin);
  settings.formatRecords = records.isOpen();
  settings.formatPgn = pgn.isOpen();
  settings.progress = true;
  settings.analysis = players.analysis();
  if (tests.any()) {
    settings.progressNote = [&tests] { return tests.progress(); };
  }
  outputs.print(headerLine(start, settings.threads));

  RunEnd end;
  if (!outputs.writeFailed && !interrupted) {
    if ((records.isOpen() && !records.flush()) || (pgn.isOpen() && !pgn.flush())) {
      outputs.noteFailure(records.isOpen() && !records.flush() ? records : pgn);
    } else {
      installInterruptHandlers();
      // The tests decide which matches go out, as they are handed to the files; those that
      // reached the files whole, and only those, go into the tests' results and the report.
      BatchFiles files(
          {records.isOpen() ? records.descriptor() : -1, records.name()},
          {pgn.isOpen() ? pgn.descriptor() : -1, pgn.name()},
          [&](const MatchGames& games) {
            if (!tests.admit(games)) {
              stoppedByTests = true;
              return false;
            }
            return true;
          },
          [&](const MatchGames& games) {
            keepForReport(games[0], games[1]);
            tests.keep(games);
          });
      end = playMatches(settings, files, start.statistics);
      // A verdict reached only with matches that never got to the files is none.
      stoppedByTests = stoppedByTests && tests.decided();
      if (files.failure()) {
        outputs.writeFailed = true;
        outputs.problems.push_back(*files.failure());
      }
    }
  }
  if (end.hung) {
    outputs.problems.push_back(
        "team " + std::to_string(end.hung->team) + " did not answer move " +
        std::to_string(end.hung->judged + 1) + " of game " + std::to_string(end.hung->game) +
        " of match " + std::to_string(end.hung->match) + " (seed " +
        std::to_string(start.plan.seed) + ") within " + std::to_string(options.moveSeconds) +
        " s, a fault of this program; the run ends before that match");
  }
  outputs.closeGames();

  RunFacts facts;
  facts.seed = start.plan.seed;
  // The matches the run (or its shard) sets out to play, earlier runs' included.
  facts.plannedMatches = start.lastPlanned() - start.firstMatch + 1;
  // The run's end after a last verdict is a refusal of the next match, not an interruption.
  const bool stopped = (end.interrupted && !stoppedByTests) || interrupted;
  facts.interrupted = stopped || outputs.writeFailed;
  facts.stoppedByTests = stoppedByTests;
  facts.tests = tests.results();
  facts.openings = start.plan.openings;
  outputs.writeSummary(summarize(start.statistics, facts), keptGames);
  for (const std::string& problem : outputs.problems) {
    std::fprintf(err, "mill-arena: %s\n", problem.c_str());
  }
  if (outputs.writeFailed || outputs.outFailed) {
    return ExitWriteFailed;
  }
  if (end.hung) {
    return ExitPlayerHung;
  }
  if (!outputs.problems.empty()) {
    return ExitWriteFailed;
  }
  return stopped ? ExitInterrupted : ExitDone;
}

}  // namespace

int runArena(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  nameTeamsOf(builtInRoster());
  if (!arguments.empty() && arguments.front() == "merge") {
    return runMerge({arguments.begin() + 1, arguments.end()}, out, err);
  }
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
  if (options.signature) {
    std::fprintf(out, "%s\n", playSignature().c_str());
    return ExitDone;
  }
  return run(options, out, err);
}

}  // namespace mill::arena
