// One recorded game, judged again by the referee and shown on the board at any point of it
// as the host showed it when the game was played.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "records/game_record.h"
#include "rules/referee.h"

namespace mill {

class GameReplay {
 public:
  // The record as the referee judges its answers again, or why it does not replay as it was
  // recorded.
  static std::variant<GameReplay, std::string> of(const GameRecord& record);

  const GameRecord& record() const { return record_; }
  int moves() const { return record_.moveCount; }
  // What the referee made of move `moveNo`, 1 to moves().
  Verdict verdict(int moveNo) const;
  // The board once `played` moves of the game have been judged, 0 to moves().
  const Board& boardAfter(int played) const;
  // The game's result as the host knew it at the end.
  const GameResult& result() const { return result_; }

  // The status bar once `played` moves are on the board: what the host shows at that point,
  // with the result in place of the wait that came before it.
  std::string status(int played) const;
  // Draws the board after `played` moves, 0 to moves(), through the board display as the
  // game was drawn, and the status bar.
  void show(int played) const;

 private:
  explicit GameReplay(const GameRecord& record) : record_(record) {}

  GameRecord record_;
  std::vector<Verdict> verdicts_;
  // Index = moves played.
  std::vector<Board> boards_;
  GameResult result_;
};

}  // namespace mill
