// Every move of a game judged against perfect play: the value of the position for the side to
// move before the move and after it, at its move number, looked up in the solver's tables.
// A game of any variant the tables were made for can be judged, so that small games test it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/game_record.h"
#include "solver/geometry.h"
#include "solver/solution.h"

namespace mill::arena {

// What a move did to the value of the game for the side that made it.
enum class Judgement : std::uint8_t {
  // Kept a win at its shortest, a draw, or a lost game at its longest.
  Sound,
  // Kept a win, but a longer one.
  Slow,
  // Kept a loss, but let it come sooner.
  Hasty,
  WinToDraw,
  WinToLoss,
  DrawToLoss,
};
constexpr int JudgementKinds = 6;
constexpr int BlunderKinds = 3;
constexpr std::array<Judgement, BlunderKinds> Blunders{Judgement::WinToDraw, Judgement::WinToLoss,
                                                       Judgement::DrawToLoss};
// "win-to-draw", ... as the summary names the kinds.
std::string_view judgementName(Judgement judgement);

// `before` is the value of the position for the mover, `after` the value for the mover
// once the move is made (both as the tables give them).
Judgement judge(solver::Value before, solver::Value after);

struct JudgedMove {
  int moveNo = 0;
  solver::Value before;
  solver::Value after;
  Judgement judgement = Judgement::Sound;
};

// Judges a game of the tables' variant from its answers as the referee was handed them;
// stops after the answer that ended the game (a mill or a foul). Positions are looked up
// once each: the value after a move is the value before the next. Each analyser keeps the
// values it looked up last, as the same openings come back game after game; one analyser
// per thread.
class GameAnalyser {
 public:
  explicit GameAnalyser(const solver::Solution& tables);

  std::vector<JudgedMove> judgeMoves(std::span<const Answer> answers);
  // The record's analysis: the start value and every move that changed the value.
  GameAnalysis analyse(std::span<const Answer> answers);
  // Writes the analysis of the record's answers into it.
  void analyse(GameRecord& record);

 private:
  // The value for the side to move with stones `own` against `opp` at `moveNo`.
  solver::Value value(solver::Mask own, solver::Mask opp, int moveNo);

  const solver::Solution& tables_;
  // Positions with their values, one per slot (0: none yet): the two masks and the move
  // number in the low bits, the value's code in the top byte.
  std::vector<std::uint64_t> recent_;
};

// The tables of the game for a run, from `folder` ("": the solver's default folder); when
// they are missing and `solve` is set, they are made there first, with the solver's progress
// on standard error. Throws solver::TableError with the message for the user.
std::shared_ptr<const solver::Solution> runTables(const std::string& folder, bool solve);

// Outcome for each side through a judged game, rebuilt from the record's analysis, from the
// end of the match's opening on.
struct SideCourse {
  // Moves of the side's player judged, and how each was judged.
  std::uint64_t moves = 0;
  std::array<std::uint64_t, JudgementKinds> judged{};
  // Whether the side ever stood to win, or to lose, with either side to move.
  bool heldWin = false;
  bool heldLoss = false;
};
// Index = side 1..2. Moves are the record's answers after its opening; a move without a
// change is sound.
std::array<SideCourse, 3> sideCourses(const GameRecord& record);

}  // namespace mill::arena
