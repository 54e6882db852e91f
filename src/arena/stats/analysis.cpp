/*
 * Judges games move by move against the solver's tables and sums up the result for each side.
 * judgeMoves replays the answers on two stone masks, looking values up through a small cache;
 * analyse keeps only the start value and the moves that changed it. sideCourses later rebuilds the
 * whole course from that short form without any tables, which works because a move left out is a
 * sound one. runTables loads the tables the analyser needs, or makes them.
 */
#include "arena/stats/analysis.h"

#include <bit>
#include <cstdio>
#include <filesystem>

#include "rules/name_table.h"
#include "solver/progress_bar.h"
#include "solver/solve.h"
#include "solver/table_file.h"

namespace mill::arena {

namespace {

using solver::Outcome;
using solver::Value;

// The values for the mover of a move that itself ends the game, by a mill or a foul; they are set
// directly, not looked up. A foul in a position lost in 8 plies thus counts as Hasty, since 1 is
// less than 8.
constexpr Value WonNow{Outcome::Win, 1};
constexpr Value LostNow{Outcome::Loss, 1};

constexpr NameTable<Judgement, JudgementKinds> JudgementNames{{
    {Judgement::Sound, "sound"},
    {Judgement::Slow, "slow"},
    {Judgement::Hasty, "hasty"},
    {Judgement::WinToDraw, "win-to-draw"},
    {Judgement::WinToLoss, "win-to-loss"},
    {Judgement::DrawToLoss, "draw-to-loss"},
}};

// Slots for the values an analyser keeps, 32 KiB: the positions of the openings, which recur
// in game after game, within a core's own cache. A megabyte judged no faster and took each
// worker longer to clear than a short run takes to play.
constexpr int RecentBits = 12;
// The masks take 48 bits and the move number 7, so the key fits in 56 and leaves the top byte for
// the value's code.
constexpr int KeyBits = 56;
constexpr std::uint64_t KeyMask = (std::uint64_t{1} << KeyBits) - 1;

}  // namespace

std::string_view judgementName(Judgement judgement) {
  return nameIn(JudgementNames, judgement).value_or("");
}

// Plies matter only while the outcome stays the same: a win in 5 that becomes a win in 7 is Slow,
// a loss in 8 that becomes a loss in 6 is Hasty.
Judgement judge(Value before, Value after) {
  if (before.outcome == after.outcome) {
    switch (before.outcome) {
      case Outcome::Win:
        return after.plies > before.plies ? Judgement::Slow : Judgement::Sound;
      case Outcome::Loss:
        return after.plies < before.plies ? Judgement::Hasty : Judgement::Sound;
      case Outcome::Draw:
        return Judgement::Sound;
    }
  }
  if (before.outcome == Outcome::Win) {
    return after.outcome == Outcome::Draw ? Judgement::WinToDraw : Judgement::WinToLoss;
  }
  if (before.outcome == Outcome::Draw && after.outcome == Outcome::Loss) {
    return Judgement::DrawToLoss;
  }
  // Better than the position is worth: no move is, under perfect play.
  return Judgement::Sound;
}

GameAnalyser::GameAnalyser(const solver::Solution& tables)
    : tables_(tables), recent_(std::size_t{1} << RecentBits, 0) {}

Value GameAnalyser::value(solver::Mask own, solver::Mask opp, int moveNo) {
  // Two masks of 24 points and a move number from 1 to below 128: never 0, an empty slot.
  const std::uint64_t key = std::uint64_t{own} | std::uint64_t{opp} << solver::Points |
                            static_cast<std::uint64_t>(moveNo) << 2 * solver::Points;
  // Multiplying mixes the whole key into the top 12 bits, which pick one of 4096 slots; the key's
  // own low bits would tell apart only the stones of `own`.
  constexpr std::uint64_t Spread = 0x9E3779B97F4A7C15ULL;
  std::uint64_t& slot = recent_[static_cast<std::size_t>((key * Spread) >> (64 - RecentBits))];
  // The whole key is compared, so two positions that share a slot cost a new lookup and never give
  // a wrong value; the newer one replaces the older.
  if ((slot & KeyMask) == key) {
    return solver::decodeValue(static_cast<std::uint8_t>(slot >> KeyBits));
  }
  const Value found = tables_.value(own, opp, moveNo);
  slot = key | std::uint64_t{solver::encodeValue(found)} << KeyBits;
  return found;
}

std::vector<JudgedMove> GameAnalyser::judgeMoves(std::span<const Answer> answers) {
  const solver::Variant& variant = tables_.variant();
  const solver::Geometry& geometry = solver::geometry();
  std::vector<JudgedMove> judged;
  judged.reserve(answers.size());
  // Stones of the side to move and of the other side.
  solver::Mask mover = 0;
  solver::Mask other = 0;
  Value before = value(mover, other, 1);
  const auto onBoard = [](int point) { return point >= FirstPoint && point <= LastPoint; };
  for (std::size_t k = 0; k < answers.size(); ++k) {
    const int moveNo = static_cast<int>(k) + 1;
    // Answers beyond the move limit are not judged.
    if (moveNo > variant.moveLimit) {
      break;
    }
    const Answer answer = answers[k];
    JudgedMove& move = judged.emplace_back();
    move.moveNo = moveNo;
    move.before = before;
    const solver::Mask empty = solver::AllPoints & ~(mover | other);
    // A point off the board becomes an empty mask, which fails the tests below and so makes the
    // move a foul. While placing, `from` is the point the stone is put on.
    const solver::Mask from = onBoard(answer.from) ? solver::pointBit(answer.from) : 0;
    const solver::Mask to = onBoard(answer.to) ? solver::pointBit(answer.to) : 0;
    // By the referee's rules: a placement on an empty point, or an own stone slid to an
    // empty neighbour.
    const bool placing = moveNo <= variant.placingMoves();
    const bool legal =
        placing ? (from & empty) != 0
                : (from & mover) != 0 && (to & empty) != 0 && adjacent(answer.from, answer.to);
    if (!legal) {
      move.after = LostNow;
      move.judgement = judge(before, move.after);
      break;
    }
    // A slide clears the old point and sets the new one; a placement only adds a stone.
    mover = placing ? mover | from : (mover & ~from) | to;
    // Only a mill through the stone just placed or moved ends the game. The bit's index is the
    // point counted from 0.
    if (geometry.millThrough(mover, std::countr_zero(placing ? from : to))) {
      move.after = WonNow;
      move.judgement = judge(before, move.after);
      break;
    }
    // After the last move that counts, the game is drawn.
    const Value next = moveNo == variant.moveLimit ? Value{} : value(other, mover, moveNo + 1);
    // Turns the opponent's value back into the mover's, so that it can be compared with `before`.
    move.after = solver::before(next);
    move.judgement = judge(before, move.after);
    // Needs no turning: after the swap below, the opponent is the mover.
    before = next;
    std::swap(mover, other);
  }
  return judged;
}

GameAnalysis GameAnalyser::analyse(std::span<const Answer> answers) {
  GameAnalysis analysis;
  analysis.judged = true;
  analysis.start = value(0, 0, 1);
  for (const JudgedMove& move : judgeMoves(answers)) {
    // A move with equal values would be judged Sound, so leaving it out loses nothing that
    // sideCourses needs.
    if (move.after != move.before) {
      analysis.changes.push_back({move.moveNo, move.before, move.after});
    }
  }
  return analysis;
}

void GameAnalyser::analyse(GameRecord& record) {
  record.analysis = analyse(
      std::span<const Answer>(record.answers.data(), static_cast<std::size_t>(record.moveCount)));
}

std::shared_ptr<const solver::Solution> runTables(const std::string& folder, bool solve) {
  const std::filesystem::path dir =
      folder.empty() ? solver::defaultTablesFolder() : std::filesystem::path(folder);
  const solver::Variant game;
  // Missing tables without `solve` are an error that names the command to make them; tables
  // already there are loaded whatever `solve` says.
  if (!solver::tablesPresent(dir, game)) {
    if (!solve) {
      throw solver::TableError("no perfect-play tables in " + dir.string() + "; make them with " +
                               solver::solveCommand(dir, game) +
                               ", or give --solve to make them before the run");
    }
    solver::prepareFolder(dir);
    std::fprintf(stderr, "mill-arena: making the perfect-play tables in %s first\n",
                 dir.string().c_str());
    std::unique_ptr<solver::Solution> made;
    {
      // The bar lives only in this block, so it is gone before the tables are saved.
      solver::ProgressBar bar;
      made = solver::solve(game, &bar);
    }
    solver::saveTables(*made, dir);
    return made;
  }
  return solver::loadTables(dir, game);
}

std::array<SideCourse, 3> sideCourses(const GameRecord& record) {
  // Index 0 stays unused, so a side's number is its index. A record that was not judged gives all
  // zeros.
  std::array<SideCourse, 3> sides{};
  if (!record.analysis.judged) {
    return sides;
  }
  // Marks both sides at once, as a win for one is a loss for the other; a draw marks neither.
  const auto hold = [&](int side, Outcome outcome) {
    SideCourse& own = sides[static_cast<std::size_t>(side)];
    SideCourse& other = sides[static_cast<std::size_t>(3 - side)];
    if (outcome == Outcome::Win) {
      own.heldWin = other.heldLoss = true;
    } else if (outcome == Outcome::Loss) {
      own.heldLoss = other.heldWin = true;
    }
  };
  const std::vector<ValueChange>& changes = record.analysis.changes;
  // Walks the changes alongside the moves, which relies on their being in rising move order, as
  // analyse writes them.
  auto change = changes.begin();
  Outcome outcome = record.analysis.start.outcome;
  for (int moveNo = 1; moveNo <= record.moveCount; ++moveNo) {
    const int side = sideOfMove(moveNo);
    SideCourse& mover = sides[static_cast<std::size_t>(side)];
    // The opening's moves are nobody's; the players take the game over where it leaves it.
    const bool players = moveNo > record.openingMoves;
    if (players) {
      // Marked before the move as well as after it, so a side that throws away a win at once is
      // still counted as having held it.
      hold(side, outcome);
    }
    Judgement judgement = Judgement::Sound;
    if (change != changes.end() && change->moveNo == moveNo) {
      judgement = judge(change->before, change->after);
      // Followed through the opening too, or the players would start from a wrong outcome.
      outcome = change->after.outcome;
      ++change;
    }
    if (players) {
      ++mover.moves;
      ++mover.judged[static_cast<std::size_t>(judgement)];
      hold(side, outcome);
    }
    // The next mover's view of the same position.
    outcome = outcome == Outcome::Win    ? Outcome::Loss
              : outcome == Outcome::Loss ? Outcome::Win
                                         : Outcome::Draw;
  }
  return sides;
}

}  // namespace mill::arena
