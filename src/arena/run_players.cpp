#include "arena/run_players.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

#include "arena/run/signals.h"
#include "arena/tournament.h"

namespace mill::arena {

namespace {

// The processes busy at once in a run: each worker, and the programs of both sides of its
// game when both can be players in other programs.
long long runProcesses(int threads, const Options& options) {
  const int playerSides = options.players.size() > 1 || options.self ? 2 : 1;
  return static_cast<long long>(threads) * (1 + playerSides);
}

// Seconds the stuck-player watchdog waits beyond a player in another program's own limits.
constexpr int StuckMargin = 5;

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

std::optional<RunFailure> RunRoster::build(const Options& options, const Roster& base,
                                           int threads) {
  roster_ = base;
  external::Limits limits;
  limits.move = options.moveTime;
  limits.startup = std::chrono::seconds(options.startupSeconds);
  limits.margin = options.timeMargin;
  limits.spin = external::answerSpin(runProcesses(threads, options));
  for (const PlayerOption& player : options.players) {
    external::PlayerSetup setup;
    setup.label = player.name;
    setup.command = player.words;
    setup.limits = limits;
    setup.directory = player.directory;
    setup.environment = player.environment;
    setup.settings = player.settings;
    programs_.add(std::move(setup));
  }
  if (auto problem = programs_.check(options.playerLogs, PlayerLogBytes)) {
    const PlayerOption& player = options.players[problem->index];
    return RunFailure{ExitBadInput, "--player " + player.name + " ('" + player.command +
                                        "'): " + problem->message};
  }
  seatPlayers(options, true);
  return std::nullopt;
}

void RunRoster::nameElsewhere(const Options& options, const Roster& base) {
  roster_ = base;
  seatPlayers(options, false);
}

void RunRoster::seatPlayers(const Options& options, bool started) {
  for (std::size_t index = 0; index < options.players.size(); ++index) {
    const PlayerOption& player = options.players[index];
    PlayerFactory make = [this, index] { return programs_.make(index); };
    if (!started) {
      make = []() -> std::unique_ptr<Player> {
        throw std::logic_error("a player of a run played elsewhere is seated here");
      };
    }
    roster_.add(player.team, player.name, std::move(make));
    if (player.timeControl) {
      clocks_.teams.emplace_back(player.team, *player.timeControl);
    }
  }
  clocks_.control = options.timeControl;
  // Times go into the records only where they mean something: the machine's own time is
  // what players in other programs and clocks live on.
  clocks_.measure = !options.players.empty() || options.timeControl.has_value();
  nameTeamsOf(roster_);
}

std::chrono::milliseconds stuckAfter(const Options& options) {
  // A player in another program may take its start-up time and its move time in one call,
  // and is ended by its own limits first. A built-in player is stuck only after a second at
  // least, whatever a busy machine does to a worker for a moment.
  return options.players.empty()
             ? std::max<std::chrono::milliseconds>(options.moveTime, std::chrono::seconds(1))
             : options.moveTime + std::chrono::seconds(options.startupSeconds + StuckMargin);
}

}  // namespace mill::arena
