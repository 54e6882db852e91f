#include "arena/prepare.h"

#include <chrono>
#include <string>
#include <tuple>
#include <utility>

#include "arena/plan/schedule.h"
#include "arena/resume.h"
#include "arena/run/signals.h"
#include "arena/stats/statistics.h"
#include "arena/tournament.h"

namespace mill::arena {

namespace {

std::uint64_t seedFromTimeOfDay() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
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

}  // namespace

std::variant<RecordFile, RunFailure> prepare(const Options& options, Outputs& outputs,
                                             RunPlayers& players) {
  const bool resuming = !options.resume.empty();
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
    RecordFile fresh;
    fresh.plan = planFromOptions(options);
    fresh.shard = options.shard;
    fresh.statistics = Statistics(tableOrder(fresh.plan));
    if (options.shard) {
      const std::uint64_t total = totalMatches(fresh.plan);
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
  installInterruptHandlers();
  RecordReading reading;
  reading.stopRequested = interruptedWhileReading;
  reading.tables = players.analysis();
  auto read = readRecordFile(options.resume, ResumeProblem, reading);
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    return RunFailure{failure->interrupted ? ExitInterrupted : ExitBadInput, failure->message};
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
    return RunFailure{ExitBadInput, *problem};
  }
  if (auto problem = outputs.records.check(options.resume, WriteMode::Append)) {
    return RunFailure{ExitBadInput, *problem};
  }
  if (interruptedWhileReading()) {
    return RunFailure{ExitInterrupted, "stopped before the run went on; no file was changed"};
  }
  return std::move(resumed);
}

}  // namespace mill::arena
