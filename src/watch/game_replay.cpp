#include "watch/game_replay.h"

#include "host/match.h"
#include "platform/graphics.h"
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
      result.stuckSide = record.stalled == 0 ? 0 : sideOfMove(record.moveCount + 1);
      break;
    case GameEnd::Forfeit:
      result.ending = Ending::Forfeit;
      result.failure = record.failure;
      break;
  }
  return result;
}

// Whether the referee's ending after the last answer is the one recorded; empty when it is.
std::string endingProblem(const GameRecord& record, const GameState& judged, Verdict last) {
  const int moves = record.moveCount;
  switch (record.end) {
    case GameEnd::Mill:
      if (judged.result.ending != Ending::Mill) {
        return "the record ends in a mill, but move " + std::to_string(moves) + " makes none";
      }
      return {};
    case GameEnd::Foul:
      if (judged.result.ending != Ending::Foul || last != record.foul) {
        return "the record ends in the foul " + std::string(foulName(record.foul)) +
               ", but the referee finds " + std::string(foulName(last)) + " at move " +
               std::to_string(moves);
      }
      return {};
    case GameEnd::Limit:
      if (moves != MoveLimit) {
        return "the record ends at the move limit after " + std::to_string(moves) + " moves";
      }
      return {};
    case GameEnd::Stopped:
      if (moves >= MoveLimit) {
        return "the record was stopped after the move limit";
      }
      return {};
    case GameEnd::Forfeit:
      if (moves >= MoveLimit) {
        return "the record ends in a forfeit after the move limit";
      }
      return {};
  }
  return {};
}

}  // namespace

std::variant<GameReplay, std::string> GameReplay::of(const GameRecord& record) {
  GameReplay replay(record);
  const DrawingPaused quiet;
  GameState judged;
  replay.boards_.push_back(judged.board);
  Verdict last = Verdict::Accepted;
  for (int moveNo = 1; moveNo <= record.moveCount; ++moveNo) {
    if (judged.result.over()) {
      return "the game is over after move " + std::to_string(moveNo - 1) +
             ", but the record goes on to move " + std::to_string(record.moveCount);
    }
    const Answer answer = record.answers[static_cast<std::size_t>(moveNo - 1)];
    judged.moveNo = static_cast<std::int16_t>(moveNo);
    last = judgeMove(judged, sideOfMove(moveNo), answer.from, answer.to);
    replay.verdicts_.push_back(last);
    replay.boards_.push_back(judged.board);
  }
  if (std::string problem = endingProblem(record, judged, last); !problem.empty()) {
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
  if (played >= moves()) {
    return resultStatus(result_);
  }
  return std::string(played == 0 ? StartStatus : PlayingStatus);
}

void GameReplay::show(int played) const {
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
