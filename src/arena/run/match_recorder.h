// Watches the host play a match and writes down its games: the answers as the referee was
// handed them, who played which side and how each game ended. Each game starts from its
// own seed and clock, taken from the run's seed and its place in the run alone, so that a
// game is the same whichever worker plays it.
#pragma once

#include <cstdint>

#include "arena/run/batch.h"
#include "arena/run/live_boards.h"
#include "arena/run/watchdog.h"
#include "frontends/scripted.h"
#include "host/match.h"

namespace mill::arena {

class MatchRecorder : private GameObserver {
 public:
  MatchRecorder(std::uint64_t runSeed, ScriptedFrontEnd& frontEnd, Heartbeat& heart);

  // Observes the games of `host` from now on, until the recorder is destroyed.
  void attach(MatchHost& host);
  ~MatchRecorder() override;

  // The games are also shown in `slot` of `live` as they are played.
  void showIn(LiveBoards* live, int slot) {
    live_ = live;
    liveSlot_ = slot;
  }

  // The games of `match` go to `games` until the next call.
  void startMatch(std::uint64_t match, MatchGames& games);

 private:
  void gameStarted() override;
  void moveJudged(int side, std::uint8_t from, std::uint8_t to, Verdict verdict) override;
  void gameEnded(const GameResult& result) override;

  GameRecord& record() { return (*games_)[static_cast<std::size_t>(gameIndex_ - 1)]; }

  std::uint64_t runSeed_;
  ScriptedFrontEnd& frontEnd_;
  Heartbeat& heart_;
  std::uint64_t match_ = 0;
  MatchGames* games_ = nullptr;
  int gameIndex_ = 0;
  MatchHost* host_ = nullptr;
  LiveBoards* live_ = nullptr;
  int liveSlot_ = 0;
};

}  // namespace mill::arena
