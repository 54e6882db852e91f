#include "records/record_check.h"

#include <array>
#include <cstdint>

#include "platform/graphics.h"

namespace mill {

namespace {

// Whether the referee's ending after the last answer is the one recorded; empty when it is.
std::string endingProblem(const GameRecord& record, Ending ending, Verdict last) {
  const int moves = record.moveCount;
  switch (record.end) {
    case GameEnd::Mill:
      if (ending != Ending::Mill) {
        return "the record ends in a mill, but move " + std::to_string(moves) + " makes none";
      }
      return {};
    case GameEnd::Foul:
      if (ending != Ending::Foul || last != record.foul) {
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
  if (ending == Ending::Mill) {
    return "the record ends in " + std::string(endName(record.end)) + ", but move " +
           std::to_string(moves) + " makes a mill";
  }
  if (ending == Ending::Foul) {
    return "the record ends in " + std::string(endName(record.end)) + ", but move " +
           std::to_string(moves) + " is the foul " + std::string(foulName(last));
  }
  return {};
}

// The referee's judgement of a game's answers from its start, on a board kept as one bit a
// point for each side: the same verdicts, in the same order, and the same mills as judgeMove
// finds on its board, in a few instructions a move. Records are read back by the million,
// and every game is judged again.
class QuickReferee {
 public:
  // The verdict on the answer to move `moveNo`; the game's ending follows it.
  Verdict judge(int moveNo, Answer answer) {
    const auto side = static_cast<std::size_t>(sideOfMove(moveNo) - 1);
    const Verdict verdict = apply(moveNo, stones_[side], answer.from, answer.to);
    if (verdict != Verdict::Accepted) {
      ending_ = Ending::Foul;
    } else if (makesMill(moveNo, stones_[side], answer)) {
      ending_ = Ending::Mill;
    }
    return verdict;
  }
  Ending ending() const { return ending_; }

 private:
  // Replayed from the empty board and never past the game's end, the side had no mill
  // before this answer: one it has now runs through the point its stone went to.
  static bool makesMill(int moveNo, std::uint32_t own, Answer answer) {
    const Point moved = placingPhase(static_cast<std::int16_t>(moveNo)) ? answer.from : answer.to;
    const std::uint32_t first = mill_masks::LinesThrough[2 * moved];
    const std::uint32_t second = mill_masks::LinesThrough[2 * moved + 1];
    return (own & first) == first || (own & second) == second;
  }
  static bool inRange(int point) { return point >= FirstPoint && point <= LastPoint; }
  static std::uint32_t bit(int point) { return 1U << (point - FirstPoint); }

  Verdict apply(int moveNo, std::uint32_t& own, std::uint8_t from, std::uint8_t to) const {
    const std::uint32_t occupied = stones_[0] | stones_[1];
    if (!inRange(from)) {
      return Verdict::FromOutOfRange;
    }
    if (placingPhase(static_cast<std::int16_t>(moveNo))) {
      if ((occupied & bit(from)) != 0) {
        return Verdict::PlacedOnStone;
      }
      own |= bit(from);
      return Verdict::Accepted;
    }
    if (!inRange(to)) {
      return Verdict::ToOutOfRange;
    }
    if ((own & bit(from)) == 0) {
      return Verdict::NotOwnStone;
    }
    if ((occupied & bit(to)) != 0) {
      return Verdict::TargetOccupied;
    }
    if (!adjacent(from, to)) {
      return Verdict::NotAdjacent;
    }
    own ^= bit(from) | bit(to);
    return Verdict::Accepted;
  }

  std::array<std::uint32_t, 2> stones_{};
  Ending ending_ = Ending::Playing;
};

// The record's answers judged one after the other by `judge` (the move number and the
// answer in, the verdict out, `ending` after it), until the game is over.
template <typename Judge>
std::string replayWith(const GameRecord& record, Judge judge) {
  Verdict last = Verdict::Accepted;
  Ending ending = Ending::Playing;
  for (int moveNo = 1; moveNo <= record.moveCount; ++moveNo) {
    if (ending != Ending::Playing) {
      return "the game is over after move " + std::to_string(moveNo - 1) +
             ", but the record goes on to move " + std::to_string(record.moveCount);
    }
    last = judge(moveNo, record.answers[static_cast<std::size_t>(moveNo - 1)], ending);
  }
  return endingProblem(record, ending, last);
}

}  // namespace

std::string replayProblem(const GameRecord& record, const JudgedMove& eachMove) {
  if (!eachMove) {
    QuickReferee referee;
    return replayWith(record, [&](int moveNo, Answer answer, Ending& ending) {
      const Verdict verdict = referee.judge(moveNo, answer);
      ending = referee.ending();
      return verdict;
    });
  }
  const DrawingPaused quiet;
  GameState judged;
  return replayWith(record, [&](int moveNo, Answer answer, Ending& ending) {
    judged.moveNo = static_cast<std::int16_t>(moveNo);
    const Verdict verdict = judgeMove(judged, sideOfMove(moveNo), answer.from, answer.to);
    eachMove(verdict, judged.board);
    ending = judged.result.ending;
    return verdict;
  });
}

}  // namespace mill
