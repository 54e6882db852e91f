/*
 * Gets a run ready to start or to go on, and hands back a RecordFile or the failure that ends the
 * program. Both paths first check the outputs and, where asked, set up the judging of games. A
 * fresh run then builds its plan from the options and seats its players. A resumed run takes its
 * plan from the records, puts the recorded players and clocks into the options, seats the players
 * from those, and only then checks the recorded games against the roster.
 */
#include "arena/prepare.h"

#include <chrono>
#include <string>
#include <tuple>
#include <utility>

#include "arena/cli/player_entry.h"
#include "arena/plan/schedule.h"
#include "arena/resume.h"
#include "arena/run/signals.h"
#include "arena/stats/statistics.h"
#include "arena/tournament.h"
#include "host/time_control.h"

namespace mill::arena {

namespace {

// Used only when no seed is given. The number goes into the plan and so into the run line, from
// which a resumed run takes it again.
std::uint64_t seedFromTimeOfDay() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

// The players' fingerprints must be filled in before this call: the entries made here are what a
// resumed run compares its programs with.
RunPlan planFromOptions(const Options& options) {
  RunPlan plan;
  plan.teams = runTeams(options);
  plan.gauntlet = options.gauntlet;
  plan.matchesPerPairing = options.matches;
  plan.self = options.self;
  plan.seed = options.seed.value_or(seedFromTimeOfDay());
  plan.sprt = options.sprt;
  plan.openings = options.openings;
  for (const PlayerOption& player : options.players) {
    plan.players.push_back(runLineEntry(player));
  }
  if (options.timeControl) {
    plan.timeControl = timeControlText(*options.timeControl);
  }
  return plan;
}

// The players of the resumed run, as its records name them: those given must be the same.
std::optional<RunFailure> resumePlayers(const std::string& path, const RunPlan& plan,
                                        Options& options, std::vector<std::string>& warnings) {
  std::optional<std::vector<PlayerOption>> recorded = playersOfRun(plan.players);
  if (!recorded) {
    return RunFailure{ExitBadInput, "'" + path +
                                        "' line 1: a player in another program is not "
                                        "named as a run names it; " +
                                        ResumeProblem};
  }
  if (!options.players.empty()) {
    std::string differ;
    if (options.players.size() != recorded->size()) {
      differ = std::to_string(options.players.size()) +
               " players in other programs are given and the records name " +
               std::to_string(recorded->size());
    }
    // Stops at the first player that differs but lists all of that player's differences, the name
    // once in front and the rest joined by semicolons. It does not run when the counts already
    // differ, so the index stays within both lists.
    for (std::size_t k = 0; differ.empty() && k < recorded->size(); ++k) {
      for (const std::string& difference : differences(options.players[k], (*recorded)[k])) {
        differ += (differ.empty() ? "--player " + (*recorded)[k].name + ": " : "; ") + difference;
      }
    }
    if (!differ.empty()) {
      return RunFailure{ExitBadInput, "'" + path + "' is the run of other players (" + differ +
                                          "); " + ResumeProblem +
                                          " with them (give the run's players, or none)"};
    }
  }
  for (const PlayerOption& player : *recorded) {
    // A changed program is only a warning, so the run can still go on with it.
    if (programFingerprint(player.words, player.directory) != player.fingerprint) {
      warnings.push_back("the program of --player " + player.name + " ('" + player.command +
                         "') is not the one the run began with; its games may differ");
    }
  }
  // From here on the options hold the recorded players, with the fingerprints from the start of
  // the run, so that seating uses the run's own players even when none were given.
  options.players = std::move(*recorded);
  std::string error;
  // The recorded clocks replace any in the options, and a run recorded without clocks clears them.
  options.timeControl =
      plan.timeControl.empty() ? std::nullopt : parseTimeControl(plan.timeControl, error);
  if (!plan.timeControl.empty() && !options.timeControl) {
    return RunFailure{ExitBadInput,
                      "'" + path + "' line 1: its time control: " + error + "; " + ResumeProblem};
  }
  return std::nullopt;
}

}  // namespace

std::variant<RecordFile, RunFailure> prepare(Options& options, Outputs& outputs,
                                             RunPlayers& players,
                                             std::vector<std::string>& warnings) {
  const bool resuming = !options.resume.empty();
  // A resumed run's records get an empty name here; that file is checked for appending further
  // down, once it has been read and found to be this run.
  for (auto [planned, name, mode, what] :
       {std::tuple{&outputs.records, resuming ? std::string() : options.records, WriteMode::Fresh,
                   ""},
        std::tuple{&outputs.pgn, options.pgn, WriteMode::Fresh, ""},
        std::tuple{&outputs.json, options.json, WriteMode::Replace, "the summary"},
        std::tuple{&outputs.html, options.html, WriteMode::Replace, "the report"}}) {
    if (auto problem = planned->check(name, mode, what)) {
      return RunFailure{ExitBadInput, *problem};
    }
  }
  if (options.analyse) {
    if (auto failure = players.judgeGames(options)) {
      return *failure;
    }
  }
  if (!resuming) {
    for (PlayerOption& player : options.players) {
      player.fingerprint = programFingerprint(player.words, player.directory);
    }
    RecordFile fresh;
    fresh.plan = planFromOptions(options);
    fresh.shard = options.shard;
    fresh.statistics = Statistics(tableOrder(fresh.plan));
    if (options.shard) {
      const std::uint64_t total = totalMatches(fresh.plan);
      // With no more shards than matches, each shard has at least one. Three shards of two matches
      // would have the boundaries 0, 0, 1 and 2, leaving the first shard empty.
      if (options.shard->count > total) {
        return RunFailure{ExitBadInput, "--shard " + std::to_string(options.shard->index) + "/" +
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
  // Installed before the reading starts, so that an interrupt during a long read is noticed
  // through stopRequested and ends it with a message.
  installInterruptHandlers();
  RecordReading reading;
  reading.stopRequested = interruptedWhileReading;
  // Set after judgeGames has had its turn above, so the reader gets whatever analysis was set up
  // there.
  reading.tables = players.analysis();
  auto read = readRecordFile(options.resume, ResumeProblem, reading);
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    return RunFailure{failure->interrupted ? ExitInterrupted : ExitBadInput, failure->message};
  }
  RecordFile& resumed = std::get<RecordFile>(read);
  if (auto failure = resumePlayers(options.resume, resumed.plan, options, warnings)) {
    return *failure;
  }
  // A run whose games were judged goes on judging them.
  if (resumed.matches > 0 && resumed.last[0].analysis.judged) {
    if (auto failure = players.judgeGames(options)) {
      return *failure;
    }
  }
  if (auto failure = players.seat(resumed.plan, options)) {
    return *failure;
  }
  // Needs the roster, so it has to come after the players are seated.
  if (auto problem = checkReplay(options.resume, resumed, players.roster())) {
    return RunFailure{ExitBadInput, *problem};
  }
  if (auto problem = outputs.records.check(options.resume, WriteMode::Append)) {
    return RunFailure{ExitBadInput, *problem};
  }
  // Asked once more because an interrupt may have come after the reading ended, while players were
  // seated or games checked; this is the last point before the caller takes over.
  if (interruptedWhileReading()) {
    return RunFailure{ExitInterrupted, "stopped before the run went on; no file was changed"};
  }
  // `resumed` is a reference into `read`, so without the move the whole record would be copied.
  return std::move(resumed);
}

}  // namespace mill::arena
