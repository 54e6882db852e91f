/*
 * Runs matches between two teams of a roster: the operator picks the teams, playMatch plays two
 * games with the sides exchanged, and the match result is written. Within a game, playGame resets
 * the state and takes the sides in turn through askAndJudge, which gets an answer from the
 * opening, a built-in procedure or a player object and hands it to the referee. These steps share
 * game_ and seats_, which is indexed by side with slot 0 left empty, so chooseTeams has to come
 * before a game. Clocks are kept only where moves are measured.
 */
#include "host/match.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "rules/board_display.h"

namespace mill {

namespace {

constexpr std::string_view BannerFrame = "*************************************";
constexpr std::string_view BannerTitle = "* MLYN - turnaj pocitacovych hracov *";
// The team prompts take one digit: a team of the roster from 1 to 9.
constexpr int LastTeamKey = 9;

// Waits for any key; an extended key's second code is read as well.
void waitForKeyAndScanCode() {
  // The second code of an extended key would otherwise be taken as the answer to the next readKey.
  if (readKey() == KeyExtended) {
    readKey();
  }
}

// One team prompt: the team number, or 0 when the operator pressed Esc.
int promptForTeam(const Roster& roster, std::string_view prompt) {
  writeString(prompt);
  int key = 0;
  while (true) {
    key = readKey();
    // A digit gives its own number, '3' - '0' = 3. Other keys fall outside the range tested below
    // and are ignored without an echo.
    const int team = key - '0';
    if (key == KeyEsc ||
        (team >= FirstTeam && team <= LastTeamKey && roster.find(team) != nullptr)) {
      break;
    }
  }
  writeCharLine(static_cast<char>(key));
  writeLine();
  // 0 is free to stand for Esc because the roster refuses team numbers below FirstTeam.
  return key == KeyEsc ? 0 : key - '0';
}

bool promptForAnotherMatch() {
  setTextAttribute(LightGrey);
  writeLine("Este raz ? [A/N]");
  while (true) {
    int key = readKey();
    // Small letters are folded to capitals, 97 - 32 = 65 for 'a', so that both cases answer.
    if (key >= 'a' && key <= 'z') {
      key -= 'a' - 'A';
    }
    if (key == 'A') {
      return true;
    }
    if (key == 'N' || key == KeyEsc) {
      return false;
    }
  }
}

}  // namespace

// Only Ending::Mill has a winning text of its own; a win by forfeit gets the other one.
std::string resultStatus(const GameResult& result) {
  if (result.winningTeam == 0) {
    return "Remiza... Prekroceny max.pocet tahov !";
  }
  return "Vyhral hrac c. " + std::to_string(result.winningTeam) +
         (result.ending == Ending::Mill ? ". Vytvoril mlyn." : ". Nespravny tah.");
}

// The roster is kept by reference, so it has to outlive the host.
MatchHost::MatchHost(const Roster& roster) : roster_(roster) {}

MatchHost::~MatchHost() = default;

void MatchHost::mainLoop() {
  routeThroughCharacterOutput();
  do {
    setTextAttribute(LightGrey);
    clearScreen();
    setTextAttribute(YellowText);
    writeLine(BannerFrame);
    writeLine(BannerTitle);
    writeLine(BannerFrame);
    writeLine();
    setTextAttribute(LightCyan);
    // Esc at either prompt leaves at once, without the farewell line that follows a refused
    // rematch.
    const int first = promptForTeam(roster_, "Prvy hrac:");
    if (first == 0) {
      return;
    }
    const int second = promptForTeam(roster_, "Druhy hrac:");
    if (second == 0) {
      return;
    }
    chooseTeams(first, second);
    playMatch();
  } while (promptForAnotherMatch());
  setTextAttribute(YellowText);
  writeLine("Dovidenia !!!");
}

// Finds who plays for a team. A built-in procedure is returned directly and ignores `instance`; a
// player object is looked up in made_ by team and instance, and made by the entry's factory the
// first time.
MatchHost::Seat MatchHost::seat(int team, int instance) {
  const RosterEntry* entry = roster_.find(team);
  if (entry == nullptr) {
    throw std::invalid_argument("team " + std::to_string(team) + " is not in the roster");
  }
  Seat seated;
  seated.team = team;
  seated.procedure = entry->procedure;
  seated.restart = entry->restart;
  if (seated.procedure != nullptr) {
    return seated;
  }
  for (const Made& made : made_) {
    if (made.team == team && made.instance == instance) {
      seated.player = made.player.get();
      return seated;
    }
  }
  made_.push_back({team, instance, entry->factory()});
  // made_ may move its elements as it grows, but the seat points to the Player itself, which stays
  // where it is.
  seated.player = made_.back().player.get();
  return seated;
}

void MatchHost::chooseTeams(int firstTeam, int secondTeam) {
  // A run that plays one pairing match after match looks its teams up once (team 0, which
  // no roster has, is nothing chosen yet).
  if (chosen_[1].team == 0 || chosen_[1].team != firstTeam || chosen_[2].team != secondTeam) {
    // Both seats are found before chosen_ changes, so an unknown team throws and leaves the
    // earlier choice standing.
    const Seat first = seat(firstTeam, 0);
    // A team playing itself gets instances 0 and 1, so one player object never holds both sides.
    const Seat second = seat(secondTeam, firstTeam == secondTeam ? 1 : 0);
    chosen_[1] = first;
    chosen_[2] = second;
  }
  // Copied even for an unchanged pairing, because playMatch leaves seats_ exchanged.
  seats_ = chosen_;
}

void MatchHost::openGamesWith(Opening opening) {
  if (opening.size() >= static_cast<std::size_t>(MoveLimit)) {
    throw std::invalid_argument("an opening of " + std::to_string(opening.size()) +
                                " moves leaves the players no move");
  }
  opening_ = std::move(opening);
  // Counted from opening_, since the argument has been moved from.
  openingLength_ = static_cast<std::int16_t>(opening_.size());
}

int MatchHost::teamOfSide(int side) const {
  return seats_.at(static_cast<std::size_t>(side)).team;
}

void MatchHost::timeGamesWith(std::optional<TimeControl> control) {
  control_ = control;
}

void MatchHost::timeTeamWith(int team, const TimeControl& control) {
  // Dropping the earlier entry keeps one per team, so playGame's search finds the latest control.
  std::erase_if(teamControls_, [team](const auto& kept) { return kept.first == team; });
  teamControls_.emplace_back(team, control);
}

// The answer lands in game_.from and game_.to. A built-in procedure has no way to report a
// failure, so its path returns None.
Failure MatchHost::ask(const Seat& seated, const BoardView& view) {
  if (seated.procedure != nullptr) {
    // The built-in players' path: one call through a pointer.
    seated.procedure(view, game_.moveNo, game_.from, game_.to);
    return Failure::None;
  }
  return seated.player->move(view, game_.moveNo, game_.from, game_.to);
}

// The side must have a control, which is read here unchecked. With 60 s for 40 moves and a 1 s
// increment, 5 s left and 7 s used give 0, then 1 s, and 61 s if this was the 40th move.
void MatchHost::charge(int side, std::chrono::microseconds used) {
  const auto index = static_cast<std::size_t>(side);
  const TimeControl& control = *sideControls_[index];
  long long& left = clockMicros_[index];
  // Past zero only within the margin its own limits allow: the clock stops at zero.
  left = std::max(0LL, left - static_cast<long long>(used.count()));
  left += std::chrono::duration_cast<std::chrono::microseconds>(control.increment).count();
  ++movesMade_[index];
  if (control.movesPerPeriod > 0 && movesMade_[index] % control.movesPerPeriod == 0) {
    left += std::chrono::duration_cast<std::chrono::microseconds>(control.base).count();
  }
}

void MatchHost::askAndJudge(int side, const BoardView& view) {
  const Seat& seated = seats_[static_cast<std::size_t>(side)];
  Failure failure = Failure::None;
  // Moves count from 1, so move 1 is opening_[0]; after an opening of 4 moves the first answer
  // asked of a player is move 5.
  if (game_.moveNo <= openingLength_) {
    // A move of the opening: the side's answer is given, not asked.
    const OpeningMove& move = opening_[static_cast<std::size_t>(game_.moveNo - 1)];
    game_.from = move.from;
    game_.to = move.to;
    lastMoveMicros_ = 0;
  } else if (!measuresMoves()) {
    failure = ask(seated, view);
  } else {
    const auto& control = sideControls_[static_cast<std::size_t>(side)];
    if (control && seated.player != nullptr) {
      const auto toMilliseconds = [](long long micros) { return micros / 1000; };
      MoveClocks clocks;
      // Whole milliseconds, rounded down: 2500 microseconds show as 2, while 400 would give 0 and
      // show as 1.
      clocks.ownMs = std::max(1LL, toMilliseconds(clockMicros_[static_cast<std::size_t>(side)]));
      // A clock that has run down shows a millisecond: 0 is no clock at all.
      clocks.opponentMs =
          sideControls_[static_cast<std::size_t>(3 - side)]
              ? std::max(1LL, toMilliseconds(clockMicros_[static_cast<std::size_t>(3 - side)]))
              : 0;
      clocks.incrementMs = control->increment.count();
      if (control->movesPerPeriod > 0) {
        // With 40 moves to a period, 38 made leave 2 to go; after the 40th the count starts again
        // at 40.
        clocks.movesToGo = control->movesPerPeriod -
                           movesMade_[static_cast<std::size_t>(side)] % control->movesPerPeriod;
      }
      seated.player->clocksBeforeMove(clocks);
    }
    // Started after clocksBeforeMove, so that telling the player its clocks is not charged to it.
    const auto started = std::chrono::steady_clock::now();
    failure = ask(seated, view);
    const auto used = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    lastMoveMicros_ = static_cast<std::uint64_t>(used.count());
    // Charged before the failure is looked at, so a failed answer costs its time too.
    if (control) {
      charge(side, used);
    }
  }
  // A failed answer never reaches the referee: the other side, 3 - side, wins by forfeit.
  if (failure != Failure::None) {
    game_.result.ending = Ending::Forfeit;
    game_.result.winningSide = 3 - side;
    game_.result.failure = failure;
    if (observer_ != nullptr) {
      observer_->moveFailed(side, failure);
    }
    ++game_.moveNo;
    return;
  }
  const Verdict verdict = judgeMove(game_, side, game_.from, game_.to);
  // The observer hears of the move before moveNo goes up, so the number still belongs to this
  // answer.
  if (observer_ != nullptr) {
    observer_->moveJudged(side, game_.from, game_.to, verdict);
  }
  ++game_.moveNo;
}

void MatchHost::playMatch() {
  openGraphics();
  // Only the team number is kept, because playGame returns a reference to game_.result, which the
  // second game overwrites.
  const int firstResult = playGame().winningTeam;
  std::swap(seats_[1], seats_[2]);
  const int secondResult = playGame().winningTeam;
  closeGraphics();
  // Teams are compared, not sides, as the sides changed between the games. Winners 3 and 3 make a
  // total victory, 3 and 0 do not; two drawn games are equal too, hence the test for 0.
  if (firstResult != 0 && firstResult == secondResult) {
    setTextAttribute(YellowText);
    writeString("Totalne vitazstvo druzstva c. ");
    writeIntLine(firstResult);
  } else {
    setTextAttribute(LightGrey);
    writeLine("Remiza . . .");
  }
}

const GameResult& MatchHost::playGame() {
  resetBoard(game_.board);
  showStatus(StartStatus);
  waitForKeyAndScanCode();
  game_.moveNo = 1;
  // The turn loop ends on result.over(), so a result left from the last game would stop this one
  // after its first move.
  game_.result = GameResult{};
  game_.from = 0;
  game_.to = 0;
  if (measuresMoves()) {
    for (int side = 1; side <= 2; ++side) {
      const auto index = static_cast<std::size_t>(side);
      const auto own =
          std::find_if(teamControls_.begin(), teamControls_.end(),
                       [&](const auto& kept) { return kept.first == seats_[index].team; });
      // A team's own control goes before the games' common one. This is settled anew for each game
      // because the teams change sides.
      sideControls_[index] = own != teamControls_.end() ? std::optional(own->second) : control_;
      clockMicros_[index] =
          sideControls_[index]
              ? std::chrono::duration_cast<std::chrono::microseconds>(sideControls_[index]->base)
                    .count()
              : 0;
    }
    movesMade_ = {};
  }
  if (observer_ != nullptr) {
    observer_->gameStarted();
  }
  // Built-in players with nothing to hear and no opening (the usual game) skip this.
  if (openingLength_ > 0 || playerObjectsSeated()) {
    for (int side = 1; side <= 2; ++side) {
      const Seat& seated = seats_[static_cast<std::size_t>(side)];
      if (openingLength_ > 0 && seated.restart != nullptr) {
        seated.restart();
      }
      if (seated.player != nullptr) {
        seated.player->newGame(side, openingLength_);
      }
    }
  }
  showStatus(PlayingStatus);
  GameResult& result = game_.result;
  // The sides take turns, a key after every move; one place that asks and judges, so that
  // it compiles into the loop.
  for (int side = 1;; side = 3 - side) {
    askAndJudge(side, side == 1 ? game_.board : exchangeSides(game_.board));
    readKey();
    // After side 2's move an Esc waiting behind the key stops the game, unless that move
    // already ended it; the move limit is looked at there too.
    if (side == 2 && keyWaiting() && readKey() == KeyEsc && !result.over()) {
      result.ending = Ending::Stopped;
    }
    // A result ends the game after either side's move, the limit only after side 2's, so both
    // sides get equally many turns.
    if (result.over() || (side == 2 && game_.moveNo >= MoveLimit)) {
      break;
    }
  }
  // The loop is left without a result only at the move limit.
  if (!result.over()) {
    result.ending = Ending::MoveLimit;
  }
  // The side becomes a team here, while seats_ still holds this game's sides.
  result.winningTeam = result.winningSide == 0 ? 0 : teamOfSide(result.winningSide);
  if (playerObjectsSeated()) {
    for (int side = 1; side <= 2; ++side) {
      if (Player* player = seats_[static_cast<std::size_t>(side)].player) {
        player->gameEnded(result.winningSide);
      }
    }
  }
  if (observer_ != nullptr) {
    observer_->gameEnded(result);
  }
  // Without drawing nobody reads the result, and it is not even composed.
  if (drawing()) {
    showStatus(resultStatus(result));
  }
  waitForKeyAndScanCode();
  return result;
}

// moveNo goes up only after an answer, so it still names the move that the stuck player was asked
// for. The fresh result has no winner, and neither observer nor players are told from here.
const GameResult& MatchHost::stopStuckGame() {
  game_.result = GameResult{};
  game_.result.ending = Ending::PlayerStuck;
  game_.result.stuckSide = sideOfMove(game_.moveNo);
  return game_.result;
}

void runProgram(const Roster& roster, GameObserver* observer) {
  // The modules are set up once, before the first prompt, and not again between matches.
  roster.initialiseModules();
  MatchHost host(roster);
  host.observeGames(observer);
  host.mainLoop();
}

}  // namespace mill
