#include "records/record_check.h"

#include "platform/graphics.h"

namespace mill {

namespace {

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
      break;
    case GameEnd::Stopped:
      if (moves >= MoveLimit) {
        return "the record was stopped after the move limit";
      }
      break;
    case GameEnd::Forfeit:
      if (moves >= MoveLimit) {
        return "the record ends in a forfeit after the move limit";
      }
      break;
  }
  // A game that went on to its end, or to a move never answered, was not over before.
  if (judged.result.ending == Ending::Mill) {
    return "the record ends in " + std::string(endName(record.end)) + ", but move " +
           std::to_string(moves) + " makes a mill";
  }
  if (judged.result.ending == Ending::Foul) {
    return "the record ends in " + std::string(endName(record.end)) + ", but move " +
           std::to_string(moves) + " is the foul " + std::string(foulName(last));
  }
  return {};
}

}  // namespace

std::string replayProblem(const GameRecord& record, const JudgedMove& eachMove) {
  const DrawingPaused quiet;
  GameState judged;
  Verdict last = Verdict::Accepted;
  for (int moveNo = 1; moveNo <= record.moveCount; ++moveNo) {
    if (judged.result.over()) {
      return "the game is over after move " + std::to_string(moveNo - 1) +
             ", but the record goes on to move " + std::to_string(record.moveCount);
    }
    const Answer answer = record.answers[static_cast<std::size_t>(moveNo - 1)];
    judged.moveNo = static_cast<std::int16_t>(moveNo);
    last = judgeMove(judged, sideOfMove(moveNo), answer.from, answer.to);
    if (eachMove) {
      eachMove(last, judged.board);
    }
  }
  return endingProblem(record, judged, last);
}

}  // namespace mill
