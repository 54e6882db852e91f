/*
 * Keeps a running account of one game: its moves by name, what each position is worth and which
 * moves lost a result. The constructor that takes the teams records the value of the empty board,
 * and add() then appends one move and one value, so index n of the values belongs to the board
 * after n moves. A move is judged by comparing the values on either side of it. markOpening() acts
 * on moves already added, and end() turns a result into words.
 */
#include "watch/game_notes.h"

#include <algorithm>

#include "records/game_record.h"

namespace mill {

namespace {

// What the value of a position means for one side: +1 a win, 0 a draw, -1 a loss.
int outcomeFor(int side, const PositionValue& value) {
  if (value.winningSide == 0) {
    return 0;
  }
  // The value names the winner by side, not by whose turn it is, so the same value gives +1 for
  // one side and -1 for the other.
  return value.winningSide == side ? 1 : -1;
}

std::string teamName(int team, const Roster& roster) {
  const RosterEntry* entry = roster.find(team);
  if (entry != nullptr) {
    return entry->name;
  }
  std::string text = "team ";
  text += std::to_string(team);
  return text;
}

}  // namespace

std::string moveName(std::int16_t moveNo, std::uint8_t from, std::uint8_t to) {
  // A placement is named by one point alone, so `to` is ignored here.
  if (placingPhase(moveNo)) {
    return pointText(from);
  }
  return pointText(from) + "-" + pointText(to);
}

GameNotes::GameNotes(int firstTeam, int secondTeam, const Roster& roster, ValueLookup values)
    : teams_{0, firstTeam, secondTeam},
      names_{"", teamName(firstTeam, roster), teamName(secondTeam, roster)},
      values_(std::move(values)) {
  addValue(Board{});
}

void GameNotes::addValue(const Board& board) {
  // add() has already stored its move when it calls this, so the number is that of the move to
  // come: 1 for the empty board, 5 after four moves. Past MoveLimit the lookup is not asked, but
  // an empty entry is still pushed to keep the indexes in step.
  const auto moveNo = static_cast<std::int16_t>(moves_.size() + 1);
  std::optional<PositionValue> known;
  if (values_ && moveNo <= MoveLimit) {
    known = values_(board, moveNo);
  }
  positionValues_.push_back(known);
}

void GameNotes::add(std::uint8_t from, std::uint8_t to, Verdict verdict, const Board& after) {
  const auto moveNo = static_cast<std::int16_t>(moves_.size() + 1);
  NotedMove move{from, to, verdict, moveName(moveNo, from, to), false};
  moves_.push_back(move);
  if (verdict != Verdict::Accepted) {
    // A foul ends the game; the position after it is not one the game goes on from.
    positionValues_.push_back(std::nullopt);
  } else {
    addValue(after);
  }
  // Bound after the push above, which may move the vector's storage. After the fourth move these
  // are entries 3 and 4.
  const std::optional<PositionValue>& before = positionValues_[moves_.size() - 1];
  const std::optional<PositionValue>& now = positionValues_.back();
  const int side = sideOfMove(moveNo);
  if (before) {
    const int had = outcomeFor(side, *before);
    if (verdict != Verdict::Accepted) {
      // A foul counts as a loss, so it costs something unless the position was already lost.
      moves_.back().blunder = had > -1;
    } else if (now) {
      // Going from a win (1) to a draw (0) is a blunder; from a loss (-1) nothing lower exists. If
      // either value is unknown the flag stays false.
      moves_.back().blunder = outcomeFor(side, *now) < had;
    }
  }
}

void GameNotes::markOpening(int moves) {
  for (int k = 0; k < moves && k < static_cast<int>(moves_.size()); ++k) {
    moves_[static_cast<std::size_t>(k)].opening = true;
    moves_[static_cast<std::size_t>(k)].blunder = false;
  }
}

void GameNotes::end(const GameResult& result) {
  const std::string winner =
      result.winningSide == 0 ? std::string() : name(result.winningSide) + " won";
  switch (result.ending) {
    case Ending::Playing:
      ending_.clear();
      return;
    case Ending::Mill:
      ending_ = winner + ": a mill";
      return;
    case Ending::Foul:
      // The sides are 1 and 2, so 3 minus the winner gives the loser.
      ending_ = winner + ": " + name(3 - result.winningSide) + "'s foul, " +
                std::string(foulName(result.foul));
      return;
    case Ending::Forfeit:
      ending_ = winner + ": " + name(3 - result.winningSide) + " gave no answer";
      return;
    case Ending::MoveLimit:
      ending_ = "draw: the move limit";
      return;
    case Ending::Stopped:
      ending_ = "stopped";
      return;
    case Ending::PlayerStuck:
      ending_ = "stopped: " + name(result.stuckSide) + " did not answer move " +
                std::to_string(moves_.size() + 1);
      return;
  }
}

std::optional<PositionValue> GameNotes::value(int played) const {
  if (played < 0 || static_cast<std::size_t>(played) >= positionValues_.size()) {
    return std::nullopt;
  }
  return positionValues_[static_cast<std::size_t>(played)];
}

bool GameNotes::valued() const {
  return std::any_of(positionValues_.begin(), positionValues_.end(),
                     [](const auto& value) { return value.has_value(); });
}

std::string GameNotes::valueText(const PositionValue& value) const {
  if (value.winningSide == 0) {
    return "draw";
  }
  return name(value.winningSide) + " wins in " + std::to_string(value.moves);
}

}  // namespace mill
