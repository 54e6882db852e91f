/*
 * Rebuilds a recorded game by having its moves judged again, then serves any position of it for
 * display. The factory of() fills the verdicts and boards as the replay runs and hands out an
 * object only if no problem was found; the result itself is taken from the record. The other
 * methods just read what of() stored.
 */
#include "watch/game_replay.h"

#include "host/match.h"
#include "platform/graphics.h"
#include "records/record_check.h"
#include "rules/board_display.h"

namespace mill {

namespace {

GameResult recordedResult(const GameRecord& record) {
  GameResult result;
  result.winningSide = record.winnerSide;
  result.winningTeam = record.winner;
  switch (record.end) {
    case GameEnd::Mill:
      result.ending = Ending::Mill;
      break;
    case GameEnd::Foul:
      result.ending = Ending::Foul;
      result.foul = record.foul;
      break;
    case GameEnd::Limit:
      result.ending = Ending::MoveLimit;
      break;
    case GameEnd::Stopped:
      result.ending = record.stalled != 0 ? Ending::PlayerStuck : Ending::Stopped;
      // The player who stalled owed the move after the last recorded one: with six moves recorded,
      // the side of move 7.
      result.stuckSide = record.stalled == 0 ? 0 : sideOfMove(record.moveCount + 1);
      break;
    case GameEnd::Forfeit:
      result.ending = Ending::Forfeit;
      result.failure = record.failure;
      break;
  }
  return result;
}

}  // namespace

std::variant<GameReplay, std::string> GameReplay::of(const GameRecord& record) {
  GameReplay replay(record);
  // The starting board goes in first and has no verdict, so move n has its verdict at n - 1 and
  // its board at n.
  replay.boards_.push_back(Board{});
  std::string problem = replayProblem(record, [&](Verdict verdict, const Board& board) {
    replay.verdicts_.push_back(verdict);
    replay.boards_.push_back(board);
  });
  if (!problem.empty()) {
    return problem;
  }
  replay.result_ = recordedResult(record);
  return replay;
}

Verdict GameReplay::verdict(int moveNo) const {
  return verdicts_.at(static_cast<std::size_t>(moveNo - 1));
}

const Board& GameReplay::boardAfter(int played) const {
  return boards_.at(static_cast<std::size_t>(played));
}

std::string GameReplay::status(int played) const {
  // Tested before the start status, so a record without moves shows its result at once.
  if (played >= moves()) {
    return resultStatus(result_);
  }
  return std::string(played == 0 ? StartStatus : PlayingStatus);
}

void GameReplay::show(int played) const {
  // Fetched before anything is drawn: at() throws for a number out of range, and the display is
  // then left as it was.
  const Board& judged = boardAfter(played);
  Board board;
  resetBoard(board);
  // A point's circle shows the colour it was painted last, whatever it held before: the
  // stones on the judged board are the picture the referee's painting left.
  for (int point = FirstPoint; point <= LastPoint; ++point) {
    if (judged[point] != Empty) {
      paintPoint(point, judged[point]);
    }
  }
  showStatus(status(played));
}

}  // namespace mill
