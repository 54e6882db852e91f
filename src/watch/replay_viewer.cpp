/*
 * Puts recorded games on the board and turns key presses into steps through a game or between
 * games. Each game comes in through open(), which reads the record, replays it and builds the
 * notes, or returns the reason why it cannot. The constructor, the paging keys and a typed number
 * each handle that reason in their own way: by an exception, by trying further games, or by a
 * notice. Once the constructor has returned a game is open, and the drawing and key handling
 * dereference replay_ relying on that.
 */
#include "watch/replay_viewer.h"

#include <stdexcept>

#include "platform/graphics.h"
#include "platform/keyboard.h"

namespace mill {

namespace {

// Enough digits for any game number a file can hold.
constexpr std::size_t MostDigits = 12;
constexpr int KeySpace = ' ';

}  // namespace

ReplayViewer::ReplayViewer(RecordedGames& file, std::optional<std::size_t> firstGame,
                           const Roster& roster)
    : file_(file), roster_(roster) {
  // A game asked for by number is shown or refused; no other is tried in its place.
  if (firstGame) {
    if (const auto problem = open(*firstGame)) {
      throw std::invalid_argument(*problem);
    }
    return;
  }
  // A file whose first lines are damaged is shown from its first game that can be.
  std::string firstProblem;
  for (std::size_t number = 1; number <= file_.games() && number <= MostPassedOver; ++number) {
    auto problem = open(number);
    if (!problem) {
      // Only game 1's reason is quoted. If games 1 and 2 fail and 3 opens, the notice speaks of
      // games 1 to 2; if 2 opens, it is game 1's reason alone.
      notice_ = number == 1   ? std::string()
                : number == 2 ? "passed over " + firstProblem
                              : "passed over games 1 to " + std::to_string(number - 1) +
                                    ", which cannot be shown (" + firstProblem + ")";
      return;
    }
    if (number == 1) {
      firstProblem = std::move(*problem);
    }
  }
  if (file_.games() == 1) {
    throw std::invalid_argument(firstProblem);
  }
  const std::size_t tried = std::min(file_.games(), MostPassedOver);
  throw std::invalid_argument((tried == file_.games()
                                   ? "no game of '" + file_.path() + "' can be shown"
                                   : "none of games 1 to " + std::to_string(tried) + " of '" +
                                         file_.path() + "' can be shown; choose one with --game") +
                              " (" + firstProblem + ")");
}

std::optional<std::string> ReplayViewer::open(std::size_t number) {
  auto read = file_.game(number);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    return *problem;
  }
  const GameRecord& record = std::get<GameRecord>(read);
  auto judged = GameReplay::of(record);
  if (const auto* problem = std::get_if<std::string>(&judged)) {
    return file_.where(number) + " does not replay as recorded: " + *problem;
  }
  // Members change only from here on, past both failures, so a caller can try game after game
  // while the current one stays on the board.
  replay_ = std::get<GameReplay>(std::move(judged));
  notes_ = GameNotes(record.first, record.second, roster_, values_);
  for (int moveNo = 1; moveNo <= replay_->moves(); ++moveNo) {
    const Answer answer = record.answers[static_cast<std::size_t>(moveNo - 1)];
    notes_.add(answer.from, answer.to, replay_->verdict(moveNo), replay_->boardAfter(moveNo));
  }
  notes_.markOpening(record.openingMoves);
  notes_.end(replay_->result());
  gameNumber_ = number;
  played_ = 0;
  searchedTo_ = 0;
  lastShown_ = false;
  return std::nullopt;
}

// The notes are given the values when they are built, so the current game is opened again. That
// sets played_ to 0, hence the copy.
void ReplayViewer::useValues(ValueLookup values) {
  values_ = std::move(values);
  const int played = played_;
  open(gameNumber_);
  played_ = played;
}

void ReplayViewer::show() const {
  replay_->show(played_);
}

void ReplayViewer::run(const std::function<void()>& beforeKey) {
  openGraphics();
  do {
    show();
    if (beforeKey) {
      beforeKey();
    }
  } while (press(readKey()));
  closeGraphics();
}

bool ReplayViewer::press(int key) {
  notice_.clear();
  if (key == KeyExtended) {
    pressExtended(readKey());
  } else if (key >= '0' && key <= '9') {
    // Further digits are dropped. The largest number, 999999999999, fits 64 bits, so std::stoull
    // in jumpToTyped() cannot overflow.
    if (typed_.size() < MostDigits) {
      typed_ += static_cast<char>(key);
    }
  } else if (key == KeyBackspace) {
    if (!typed_.empty()) {
      typed_.pop_back();
    }
  } else if (key == KeyEnter) {
    jumpToTyped();
  } else if (key == KeyEsc) {
    if (typed_.empty()) {
      return false;
    }
    typed_.clear();
  } else if (key == KeySpace) {
    if (played_ < replay_->moves()) {
      ++played_;
    } else {
      moveToGame(1);
    }
  }
  return true;
}

void ReplayViewer::pressExtended(int scanCode) {
  switch (scanCode) {
    case ScanRight:
      played_ = std::min(played_ + 1, replay_->moves());
      break;
    case ScanLeft:
      played_ = std::max(played_ - 1, 0);
      break;
    case ScanHome:
      played_ = 0;
      break;
    case ScanEnd:
      played_ = replay_->moves();
      break;
    case ScanPageUp:
      moveToGame(-1);
      break;
    case ScanPageDown:
      moveToGame(1);
      break;
    default:
      break;
  }
}

void ReplayViewer::moveToGame(int step) {
  // A search that stopped at its bound goes on from there if the same direction is asked for
  // again; the other direction starts from the game on the board. From game 2, a search that fails
  // on 3 to 1002 makes the next PageDown start at 1003.
  std::size_t number = searchStep_ == step && searchedTo_ != 0 ? searchedTo_ : gameNumber_;
  searchedTo_ = 0;
  searchStep_ = 0;
  std::size_t passed = 0;
  std::size_t firstPassed = 0;
  std::size_t lastPassed = 0;
  std::string firstProblem;
  // The games passed over, from the first that cannot be shown to the last: "games 2 to 9"
  // (the texts lead with what the person can do, for a caption cut off at the right).
  const auto range = [&] {
    return "games " + std::to_string(std::min(firstPassed, lastPassed)) + " to " +
           std::to_string(std::max(firstPassed, lastPassed));
  };
  while (step > 0 ? number < file_.games() : number > 1) {
    // For step -1 the cast gives the largest std::size_t, and the unsigned sum wraps round: 5
    // becomes 4.
    number += static_cast<std::size_t>(step);
    if (auto problem = open(number)) {
      lastPassed = number;
      if (passed++ == 0) {
        firstPassed = number;
        firstProblem = std::move(*problem);
      }
      if (passed == MostPassedOver) {
        searchedTo_ = number;
        searchStep_ = step;
        notice_ = range() + " cannot be shown; " + (step > 0 ? "PageDown" : "PageUp") +
                  " looks further (" + firstProblem + ")";
        return;
      }
      continue;
    }
    notice_ = passed == 0 ? std::string()
              : passed == 1
                  ? "passed over " + firstProblem
                  : "passed over " + range() + ", which cannot be shown (" + firstProblem + ")";
    return;
  }
  if (step > 0) {
    lastShown_ = true;
  }
  notice_ = step > 0 ? "this is the last game" : "this is the first game";
  // With nothing passed over this time, number can still differ from gameNumber_: an earlier
  // search stopped exactly at the end of the file.
  if (passed > 0 || number != gameNumber_) {
    notice_ += " that can be shown";
  }
  if (passed == 1) {
    notice_ += "; " + firstProblem;
  } else if (passed > 1) {
    notice_ += "; " + range() + " cannot be shown (" + firstProblem + ")";
  }
}

bool ReplayViewer::finished() const {
  // When the file ends in games that cannot be shown, this turns true only after a forward search
  // has run into the end and set lastShown_.
  return played_ == replay_->moves() && (gameNumber_ == file_.games() || lastShown_);
}

void ReplayViewer::jumpToTyped() {
  if (typed_.empty()) {
    return;
  }
  const std::size_t number = std::stoull(typed_);
  typed_.clear();
  if (const auto problem = open(number)) {
    notice_ = *problem;
  }
}

}  // namespace mill
