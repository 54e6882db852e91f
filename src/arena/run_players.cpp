#include "arena/run_players.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "arena/run/signals.h"
#include "arena/tournament.h"

namespace mill::arena {

namespace {

bool perfectPlays(const RunPlan& plan) {
  return plan.gauntlet == PerfectTeam ||
         std::find(plan.teams.begin(), plan.teams.end(), PerfectTeam) != plan.teams.end();
}

}  // namespace

std::optional<RunFailure> RunPlayers::judgeGames(const Options& options) {
  if (auto failure = loadTables(options)) {
    return failure;
  }
  if (!analyser_) {
    analyser_.emplace(*tables_);
  }
  return std::nullopt;
}

std::optional<RunFailure> RunPlayers::seat(const RunPlan& plan, const Options& options) {
  if (!perfectPlays(plan)) {
    return std::nullopt;
  }
  if (auto failure = loadTables(options)) {
    return failure;
  }
  addPerfectPlayer(roster_, tables_);
  return std::nullopt;
}

std::optional<RunFailure> RunPlayers::loadTables(const Options& options) {
  if (tables_) {
    return std::nullopt;
  }
  // Making the tables cannot stop half-way and takes a while: Ctrl-C ends the program there,
  // as it does mill-solve, instead of waiting for the solve to end.
  if (options.solve) {
    restoreInterruptDefaults();
  }
  try {
    tables_ = runTables(options.tables, options.solve);
  } catch (const std::exception& error) {
    return RunFailure{ExitBadInput, error.what()};
  }
  if (options.solve) {
    installInterruptHandlers();
  }
  return std::nullopt;
}

std::optional<RunFailure> RunRoster::build(const Options& options, const Roster& base) {
  roster_ = base;
  external::Limits limits;
  limits.move = std::chrono::seconds(options.moveSeconds);
  limits.startup = std::chrono::seconds(options.startupSeconds);
  for (const PlayerOption& player : options.players) {
    programs_.add(player.name, player.words, limits);
  }
  if (auto problem = programs_.check(options.playerLogs, PlayerLogBytes)) {
    const PlayerOption& player = options.players[problem->index];
    return RunFailure{ExitBadInput, "--player " + player.name + " ('" + player.command +
                                        "'): " + problem->message};
  }
  for (std::size_t index = 0; index < options.players.size(); ++index) {
    const PlayerOption& player = options.players[index];
    roster_.add(player.team, player.name, [this, index] { return programs_.make(index); });
  }
  nameTeamsOf(roster_);
  return std::nullopt;
}

}  // namespace mill::arena
