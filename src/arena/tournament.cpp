/*
 * Decides from the arguments what the program is to do and carries a run from its checked options
 * to its exit status. runArena() sends merging, queue work, the benchmark and the signature their
 * own ways; an ordinary run and a coordinated one both end in run(). There prepare() yields the
 * plan and the statistics so far, the outputs are opened once the checks have passed, and matches
 * go through BatchFiles to the files before they reach the tests, the report and the live page.
 * Interruptions, verdicts, write failures and hung players are gathered along the way and settle
 * the exit status after the summary is written.
 */
#include "arena/tournament.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "arena/bench.h"
#include "arena/cli/options.h"
#include "arena/header_line.h"
#include "arena/merge.h"
#include "arena/plan/schedule.h"
#include "arena/prepare.h"
#include "arena/queue/coordinator.h"
#include "arena/queue/memory.h"
#include "arena/queue/worker.h"
#include "arena/repeat_probe.h"
#include "arena/resume.h"
#include "arena/run/batch_output.h"
#include "arena/run/runner.h"
#include "arena/run/signals.h"
#include "arena/run_outputs.h"
#include "arena/run_players.h"
#include "arena/serve/live_run.h"
#include "arena/signature.h"
#include "arena/stats/repeats.h"
#include "arena/stats/run_tests.h"
#include "arena/stats/summary.h"
#include "host/roster.h"
#include "io/message_text.h"
#include "platform/cores.h"
#include "records/game_record.h"

namespace mill::arena {

namespace {

// Belongs only on paths that return before outputs.open(), since it promises that no file was
// changed.
constexpr const char* StoppedBeforeTheRun = "stopped before the run began; no file was changed";

// One worker per core the program may run on, not per core of the machine.
int defaultThreads() {
  return usableCores();
}

// With a coordinator, the matches are played by the workers of its queue instead of here.
int run(Options options, std::FILE* out, std::FILE* err,
        queue::Coordinator* coordinator = nullptr) {
  const auto fail = [&](const RunFailure& failure) {
    std::fprintf(err, "mill-arena: %s\n", io::terminalText(failure.message).c_str());
    return failure.status;
  };
  Outputs outputs;
  outputs.out = out;
  RunPlayers players;
  std::vector<std::string> warnings;
  // Gives either a failure or the record file's starting state, and fills outputs, players and
  // warnings on the way. The failure is looked at first, so a refused run prints its reason
  // without the warnings.
  auto prepared = prepare(options, outputs, players, warnings);
  if (const auto* failure = std::get_if<RunFailure>(&prepared)) {
    return fail(*failure);
  }
  for (const std::string& warning : warnings) {
    std::fprintf(err, "mill-arena: warning: %s\n", io::terminalText(warning).c_str());
  }
  // Zero means that no number of threads was chosen.
  const int threads = options.threads == 0 ? defaultThreads() : options.threads;
  RunRoster roster;
  // The workers of the queue play the matches, so here the roster is only named, not built.
  if (coordinator != nullptr) {
    roster.nameElsewhere(options, players.roster());
  } else if (auto failure = roster.build(options, players.roster(), threads)) {
    return fail(*failure);
  }
  // Refers into prepared, which therefore has to live until the end of the run. Its statistics are
  // handed on for playing and are what the summary is made from.
  RecordFile& start = std::get<RecordFile>(prepared);
  // The last look at stop requests before the outputs are opened; a return further down can no
  // longer claim that the files are unchanged.
  if (interruptRequests() > 0) {
    return fail({ExitInterrupted, StoppedBeforeTheRun});
  }
  // The page's address is taken before any output is touched: one that cannot be had
  // leaves every file as it was.
  std::unique_ptr<LiveRun> live;
  if (!options.serve.empty()) {
    live = std::make_unique<LiveRun>(start.statistics);
    if (auto problem = live->listen(*parseServeAddress(options.serve))) {
      return fail({ExitBadInput, *problem});
    }
  }
  if (auto failure = outputs.open(start.keptBytes)) {
    return fail(*failure);
  }
  Output& records = outputs.records.output;
  Output& pgn = outputs.pgn.output;
  KeptGames keptGames;
  // Shared by the matches read back from an earlier run and those played now, so the report treats
  // both alike. Nothing is kept when no HTML report is being written.
  const auto keepForReport = [&](const GameRecord& first, const GameRecord& second) {
    if (outputs.html.output.isOpen()) {
      keptGames.add(first);
      keptGames.add(second);
    }
  };

  // Covers only trouble while earlier matches are read back; a stop during play is told by
  // end.interrupted.
  bool interrupted = false;
  // A resumed run's tests start from the matches played before.
  RunTests tests(start.plan);
  // Earlier games are read again only if something needs the games themselves. The reading adds
  // nothing to start.statistics, so the summary does not depend on it.
  if (!options.resume.empty() &&
      (pgn.isOpen() || outputs.html.output.isOpen() || tests.any() || live)) {
    // The PGN and the report's games of the matches played before.
    RecordReading reading;
    if (pgn.isOpen()) {
      reading.text = [](const GameRecord& record, std::string&, std::string& text) {
        appendGameTexts(record, nullptr, &text);
      };
    }
    reading.perMatch = [&](const GameRecord& first, const GameRecord& second, std::string_view,
                           std::string_view text) {
      keepForReport(first, second);
      if (live) {
        live->addEarlierMatch({first, second});
      }
      if (tests.any()) {
        tests.add({first, second});
      }
      // After one failed write no more PGN is attempted, while the report, the page and the tests
      // still receive the remaining matches.
      if (pgn.isOpen() && !outputs.writeFailed && !pgn.write(text)) {
        outputs.noteFailure(pgn);
      }
    };
    reading.stopRequested = interruptedWhileReading;
    reading.tables = players.analysis();
    auto read = readRecordFile(options.resume, ResumeProblem, reading);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
      // Set for a stop request and for a real failure alike, so that no match is played on top of
      // half-read results. Only the real failure is also reported as a problem and changes the
      // exit status to a failed write.
      interrupted = true;
      if (!failure->interrupted) {
        outputs.problems.push_back(failure->message);
        outputs.writeFailed = true;
      }
    }
  }
  // Only a fresh run writes the run line. It is flushed at once, so a file that cannot be written
  // is noticed before any match is played.
  if (options.resume.empty() && records.isOpen() &&
      (!records.write(runLine(start.plan, start.shard)) || !records.flush())) {
    outputs.noteFailure(records);
  }

  bool stoppedByTests = false;
  RunSettings settings;
  settings.plan = start.plan;
  // Playing goes on behind the matches already there: with a first match of 1 and 40 matches done,
  // the next is 41.
  settings.firstMatch = start.firstMatch + start.matches;
  settings.lastMatch = start.lastPlanned();
  settings.threads = threads;
  settings.roster = &roster.roster();
  settings.clocks = roster.clocks();
  settings.moveLimit = stuckAfter(options);
  settings.formatRecords = records.isOpen();
  settings.formatPgn = pgn.isOpen();
  settings.progress = true;
  settings.analysis = players.analysis();

  // What the progress line and the live page say of the matches kept so far.
  const bool watched = live != nullptr || isatty(STDERR_FILENO) == 1;
  PairingScores scores;
  RepeatWatch repeats;
  std::uint64_t keptMatches = 0;
  const std::uint64_t pairingCount = pairings(start.plan).size();
  // Both ends count: matches 41 to 100 are 60. With nothing left to play, first 101 and last 100,
  // this gives 0.
  const std::uint64_t runMatches = settings.lastMatch - settings.firstMatch + 1;
  // Collected anew on each call, because the tests' results change as matches are kept.
  const auto liveFacts = [&] {
    RunFacts facts;
    facts.seed = start.plan.seed;
    facts.plannedMatches = start.lastPlanned() - start.firstMatch + 1;
    facts.tests = tests.results();
    facts.openings = start.plan.openings;
    return facts;
  };
  // The lambda holds references to locals of this function, so settings must not be used once
  // run() has returned.
  settings.progressStatus = [&] {
    ProgressStatus status;
    if (tests.any()) {
      status.note = tests.progress();
      // The estimate is in matches while the progress line counts games, hence the factor below.
      // Without an estimate expectedGames is left alone.
      if (auto matches = expectedMatches(tests.results(), keptMatches, runMatches, pairingCount)) {
        status.expectedGames = *matches * GamesPerMatch;
      }
    } else {
      status.note = scores.leaderText();
    }
    const std::string repeating = repeats.note();
    if (!repeating.empty()) {
      status.note += (status.note.empty() ? "" : "  ") + repeating;
    }
    return status;
  };
  if (live) {
    // Boards are offered per thread of this process. With a coordinator the play happens
    // elsewhere, and the page is told by whom instead.
    if (coordinator != nullptr) {
      live->playedBy(coordinator->describe());
    } else {
      settings.live = live->boards(settings.threads);
    }
    if (!options.players.empty()) {
      // Players in other programs take their time: the page gets each match as it ends,
      // not a batch of them together.
      settings.matchesPerBatch = 1;
    }
    // tick() receives the function and not its result, so the facts are gathered when the page
    // asks for them; start() below gets them ready made.
    settings.progressWatch = [&](const ProgressFacts& facts) { live->tick(facts, liveFacts); };
    live->start(err, liveFacts());
  }
  std::string header = headerLine(start, settings.threads);
  if (coordinator != nullptr) {
    // The line's end says who plays the matches.
    header = header.substr(0, header.rfind(std::to_string(settings.threads) + " threads")) +
             "played by " + coordinator->describe() + "\n";
  }
  outputs.print(header);
  if (tests.any()) {
    outputs.print(repeatProbeNote(settings, tests.results()));
  }

  RunEnd end;
  // When nothing may be played, end keeps its initial values and the code below still writes a
  // summary of the matches already counted.
  if (!outputs.writeFailed && !interrupted) {
    // BatchFiles is given the bare descriptors, so text still buffered in these outputs has to go
    // out first or it would land behind the new matches.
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
            // A refusal here marks the verdict only provisionally; it is confirmed after play,
            // once it is known which matches reached the files.
            if (!tests.admit(games)) {
              stoppedByTests = true;
              return false;
            }
            return true;
          },
          [&](const MatchGames& games, std::uint64_t print) {
            keepForReport(games[0], games[1]);
            tests.keep(games);
            repeats.add(games[0], games[1], print);
            if (watched) {
              ++keptMatches;
              scores.add(games);
            }
            if (live) {
              live->addMatch(games);
            }
          });
      // Both ways of playing take the same settings, files and statistics, so everything after
      // this call is the same for them.
      end = coordinator != nullptr ? coordinator->play(settings, files, start.statistics)
                                   : playMatches(settings, files, start.statistics);
      if (coordinator != nullptr && coordinator->problem()) {
        outputs.problems.push_back(*coordinator->problem());
      }
      // A verdict reached only with matches that never got to the files is none.
      stoppedByTests = stoppedByTests && tests.decided();
      if (files.failure()) {
        outputs.writeFailed = true;
        outputs.problems.push_back(*files.failure());
      }
    }
  }
  if (end.hung) {
    // The move named is the one being waited for: after 12 judged moves it is move 13. The seed
    // and the game's place in the run are given so that the position can be found again.
    outputs.problems.push_back(
        "team " + std::to_string(end.hung->team) + " did not answer move " +
        std::to_string(end.hung->judged + 1) + " of game " + std::to_string(end.hung->game) +
        " of match " + std::to_string(end.hung->match) + " (seed " +
        std::to_string(start.plan.seed) + ") within " +
        std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(settings.moveLimit).count()) +
        " ms, a fault of this program; the run ends before that match");
  }
  outputs.closeGames();

  RunFacts facts;
  facts.seed = start.plan.seed;
  // The matches the run (or its shard) sets out to play, earlier runs' included.
  facts.plannedMatches = start.lastPlanned() - start.firstMatch + 1;
  // The run's end after a last verdict is a refusal of the next match, not an interruption.
  const bool stopped = (end.interrupted && !stoppedByTests) || interrupted;
  // A failed write also marks the summary as interrupted, though only stopped leads to the exit
  // status for an interruption.
  facts.interrupted = stopped || outputs.writeFailed;
  facts.stoppedByTests = stoppedByTests;
  facts.tests = tests.results();
  facts.openings = start.plan.openings;
  const Summary summary = summarize(start.statistics, facts);
  outputs.writeSummary(summary, keptGames);
  if (live) {
    // The pages end on the summary every other output has.
    live->finish(summary, progressFacts(keptMatches * GamesPerMatch, runMatches * GamesPerMatch,
                                        end.seconds, settings.progressStatus()));
  }
  for (const std::string& problem : outputs.problems) {
    std::fprintf(err, "mill-arena: %s\n", io::terminalText(problem).c_str());
  }
  // The statuses are tried in order of weight, after the summary and the problems have been
  // written out.
  if (outputs.writeFailed || outputs.outFailed) {
    return ExitWriteFailed;
  }
  // Has to come before the general check of the problems: a hung player adds a problem of its own
  // and would otherwise be reported as a failed write.
  if (end.hung) {
    return ExitPlayerHung;
  }
  if (!outputs.problems.empty()) {
    return ExitWriteFailed;
  }
  return stopped ? ExitInterrupted : ExitDone;
}

// mill-arena coordinate: the run's own options with the queue's.
int coordinate(std::vector<std::string> arguments, std::FILE* out, std::FILE* err) {
  const auto fail = [&](const std::string& message) {
    std::fprintf(err, "mill-arena: %s\n", io::terminalText(message).c_str());
    return ExitBadInput;
  };
  queue::QueueOptions queueOptions;
  // The queue's options come before the run's, so a request for help is answered without the run's
  // options having to be valid.
  if (auto error = queue::takeQueueOptions(arguments, queueOptions, true)) {
    return fail(*error);
  }
  if (queueOptions.help) {
    std::fputs(queue::coordinateUsage().c_str(), out);
    return ExitDone;
  }
  Options options;
  if (auto error = parseOptions(arguments, options)) {
    return fail(*error);
  }
  if (auto error = queue::coordinationProblem(options)) {
    return fail(*error);
  }
  queueOptions.limits = queue::limitsOf(options);
  auto address = queue::parseQueueAddress(queueOptions.url);
  if (const auto* problem = std::get_if<std::string>(&address)) {
    return fail(*problem);
  }
  std::string why;
  const auto password = queue::queuePassword(queueOptions.passwordFile, why);
  if (!password) {
    return fail(why);
  }
  queue::keepFreedMemory();
  // The signature is worked out on a thread of its own, and the coordinator takes the future, so
  // this function does not wait for the result itself.
  queue::Coordinator coordinator(queueOptions,
                                 queue::Redis(std::get<queue::QueueAddress>(address), *password),
                                 std::async(std::launch::async, playSignature));
  if (auto problem = coordinator.connect()) {
    return fail(*problem);
  }
  // The coordinator lives in this frame, which lasts as long as the run that borrows it.
  return run(options, out, err, &coordinator);
}

}  // namespace

int runArena(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  nameTeamsOf(builtInRoster());
  // Merging branches off before the interrupt handlers are installed below, so it runs with the
  // signal handling the program started with.
  if (!arguments.empty() && arguments.front() == "merge") {
    return runMerge({arguments.begin() + 1, arguments.end()}, out, err);
  }
  // Requests to stop count from here, while the options and the files they name are read
  // too: one before the run begins stops it before any file is touched.
  clearInterrupts();
  installInterruptHandlers();
  if (!arguments.empty() && arguments.front() == "coordinate") {
    return coordinate({arguments.begin() + 1, arguments.end()}, out, err);
  }
  if (!arguments.empty() && arguments.front() == "work") {
    return queue::runWork({arguments.begin() + 1, arguments.end()}, out, err, playSignature());
  }
  Options options;
  if (auto error = parseOptions(arguments, options)) {
    // A stop request can be what made reading the options fail, so it takes precedence over the
    // error text and the status for bad input.
    const bool stopped = interruptRequests() > 0;
    std::fprintf(err, "mill-arena: %s\n",
                 stopped ? StoppedBeforeTheRun : io::terminalText(*error).c_str());
    return stopped ? ExitInterrupted : ExitBadInput;
  }
  if (options.help) {
    std::fputs(usageText().c_str(), out);
    return ExitDone;
  }
  if (options.bench || options.signature) {
    // The default handling returns first and the counter is read second: a request before the
    // switch has been counted, and one after it takes its default effect. In the other order a
    // request between the two steps would be lost.
    restoreInterruptDefaults();
    if (interruptRequests() > 0) {
      std::fprintf(err, "mill-arena: %s\n", StoppedBeforeTheRun);
      return ExitInterrupted;
    }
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
