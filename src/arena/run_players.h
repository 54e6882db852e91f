// Who plays a run of mill-arena: the built-in players, the perfect player with the tables
// it needs (the same tables judge the games), and the players in other programs.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "arena/cli/options.h"
#include "arena/plan/schedule.h"
#include "arena/run/worker.h"
#include "arena/run_failure.h"
#include "arena/stats/analysis.h"
#include "external/external_player.h"
#include "host/roster.h"

namespace mill::arena {

// Who plays a run, and the tables it needs: for the perfect player, and to judge the games.
class RunPlayers {
 public:
  const Roster& roster() const { return roster_; }
  // The judge of the run's games, or nullptr when they are not judged.
  GameAnalyser* analyser() { return analyser_ ? &*analyser_ : nullptr; }
  const solver::Solution* analysis() const { return analyser_ ? tables_.get() : nullptr; }

  std::optional<RunFailure> judgeGames(const Options& options);

  // Seats the perfect player when the plan has it.
  std::optional<RunFailure> seat(const RunPlan& plan, const Options& options);

 private:
  std::optional<RunFailure> loadTables(const Options& options);

  Roster roster_ = builtInRoster();
  std::shared_ptr<const solver::Solution> tables_;
  std::optional<GameAnalyser> analyser_;
};

// The players of a run: the built-in ones and those in other programs, each of those
// checked (it starts and tells its name) before any file is opened.
class RunRoster {
 public:
  // The players in other programs beside those of `base`, for a run on `threads` workers.
  std::optional<RunFailure> build(const Options& options, const Roster& base, int threads);
  // The same roster for a run whose games are played elsewhere (by a coordinator's
  // workers): the players named and their clocks known, none started, none to be seated.
  void nameElsewhere(const Options& options, const Roster& base);

  const Roster& roster() const { return roster_; }
  // The games' clocks, and whether each answer's time is measured.
  const GameClocks& clocks() const { return clocks_; }

 private:
  // Adds the players to the roster, made from their started programs or (not `started`)
  // never made.
  void seatPlayers(const Options& options, bool started);

  // A player's log of its standard error is kept to this size.
  static constexpr std::size_t PlayerLogBytes = 16 << 20;
  Roster roster_;
  external::PlayerPrograms programs_;
  GameClocks clocks_;
};

// How long the run's watchdog waits for a move before it takes a player for stuck.
std::chrono::milliseconds stuckAfter(const Options& options);

}  // namespace mill::arena
