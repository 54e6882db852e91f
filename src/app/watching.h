// What the game program shows and does for the people watching: the panel made from a
// game's notes, for a game being played and for a replay, and the keys pressed for them.
#pragma once

#include <cstddef>

#include "frontends/viewing.h"
#include "host/match.h"
#include "watch/game_notes.h"
#include "watch/replay_viewer.h"

namespace mill {

// The panel of a game with `played` of its moves on the board: the teams in their sides'
// colours, the move, the value where it is known, how the game ended, the move list, and
// the last move's marks. The caption says the move, the teams and the move's points.
void describeGame(const GameNotes& notes, int played, SidePanel& panel);

// The panel of a replay: the game's, with the game's place in the file, what the person has
// typed or should know, and the keys.
void describeReplay(const ReplayViewer& viewer, SidePanel& panel);

// Follows the games of a host for the panel and the pacer, either of which may be absent.
class LiveWatch final : public GameObserver {
 public:
  LiveWatch(const MatchHost& host, const Roster& roster, SidePanel* panel, KeyPacer* pacer,
            ValueLookup values = {});

  void gameStarted() override;
  void moveJudged(int side, std::uint8_t from, std::uint8_t to, Verdict verdict) override;
  void moveFailed(int side, Failure failure) override;
  void gameEnded(const GameResult& result) override;

 private:
  void describe();

  const MatchHost& host_;
  const Roster& roster_;
  SidePanel* panel_;
  KeyPacer* pacer_;
  ValueLookup values_;
  GameNotes notes_;
  std::size_t gamesEnded_ = 0;
};

}  // namespace mill
