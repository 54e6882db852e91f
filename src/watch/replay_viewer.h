// Browsing a file of recorded games on the board: the keys step through a game and move
// between games, and the board and its status bar show each position as the host did.
//
//   Right, Space      one move on (Space at a game's end: the next game)
//   Left              one move back
//   Home, End         the start and the end of the game
//   PageUp, PageDown  the previous and the next game (games that cannot be shown are passed
//                     over, a bounded number of them each time, so that a key never
//                     takes long)
//   digits, Enter     the game of that number (Backspace takes a digit back)
//   Esc               leave (first the digits typed, when there are any)
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "host/roster.h"
#include "watch/game_notes.h"
#include "watch/game_replay.h"
#include "watch/recorded_games.h"

namespace mill {

class ReplayViewer {
 public:
  // Opens game `firstGame` of the file, or without one the first game that can be shown
  // (among the first MostPassedOver); std::invalid_argument with the reason when it cannot
  // be shown.
  ReplayViewer(RecordedGames& file, std::optional<std::size_t> firstGame, const Roster& roster);

  // Values the positions of every game from here on with `values`, the current one too.
  void useValues(ValueLookup values);

  // Shows the games until the person leaves. `beforeKey` is called each time the picture
  // is drawn and a key is about to be read.
  void run(const std::function<void()>& beforeKey = {});

  // Acts on one key already read (an extended key's scan code is read here); false when it
  // asks to leave.
  bool press(int key);

  std::size_t gameNumber() const { return gameNumber_; }
  std::size_t games() const { return file_.games(); }
  const GameReplay& replay() const { return *replay_; }
  const GameNotes& notes() const { return notes_; }
  // Moves on the board now, 0 to replay().moves().
  int played() const { return played_; }
  // The digits typed so far towards a game number.
  const std::string& typed() const { return typed_; }
  // What went wrong with the last key, for the person to read; empty when nothing did.
  const std::string& notice() const { return notice_; }
  // Whether the last move of the last game that can be shown is on the board: a key that
  // goes on has nowhere to go.
  bool finished() const;

  // The most games that cannot be shown passed over by one key.
  static constexpr std::size_t MostPassedOver = 1000;

  // Draws the current position.
  void show() const;

 private:
  // Opens a game of the file; its reason when it cannot be shown.
  std::optional<std::string> open(std::size_t number);
  // The next game from the current one in `step` (+1 or -1) that can be shown.
  void moveToGame(int step);
  void jumpToTyped();
  void pressExtended(int scanCode);

  RecordedGames& file_;
  const Roster& roster_;
  ValueLookup values_;
  std::size_t gameNumber_ = 0;
  std::optional<GameReplay> replay_;
  GameNotes notes_;
  int played_ = 0;
  std::string typed_;
  std::string notice_;
  // Where the last search for a game that can be shown stopped after MostPassedOver games,
  // and in which direction, for the next key to go on from there; 0 when none stopped.
  std::size_t searchedTo_ = 0;
  int searchStep_ = 0;
  // No game after the current one can be shown.
  bool lastShown_ = false;
};

}  // namespace mill
