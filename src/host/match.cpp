#include "host/match.h"

#include <array>
#include <string>
#include <utility>

#include "rules/board_display.h"
#include "host/roster.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "players/random_player.h"
#include "players/team2.h"

namespace mill {

namespace {

constexpr std::string_view BannerFrame = "*************************************";
constexpr std::string_view BannerTitle = "* MLYN - turnaj pocitacovych hracov *";

struct MatchState {
  // Index = side 1..2.
  std::array<int, 3> teamOfSide{};
  std::array<PlayerProc, 3> playerOfSide{};
  GameObserver* observer = nullptr;
};

thread_local MatchState match;

// Waits for any key; an extended key's second code is read as well.
void waitForKeyAndScanCode() {
  if (readKey() == KeyExtended) {
    readKey();
  }
}

// One team prompt: the team number, or 0 when the operator pressed Esc.
int promptForTeam(std::string_view prompt) {
  writeString(prompt);
  int key = 0;
  while (true) {
    key = readKey();
    const int team = key - '0';
    if (key == KeyEsc || (team >= FirstTeam && team <= LastTeam && rosterPlayer(team))) {
      break;
    }
  }
  writeCharLine(static_cast<char>(key));
  writeLine();
  return key == KeyEsc ? 0 : key - '0';
}

bool promptForAnotherMatch() {
  setTextAttribute(LightGrey);
  writeLine("Este raz ? [A/N]");
  while (true) {
    int key = readKey();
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

void notifyMove(int side, Verdict verdict) {
  if (match.observer != nullptr) {
    match.observer->moveJudged(side, game().from, game().to, verdict);
  }
}

void askAndJudge(int side, const BoardView& view) {
  GameState& state = game();
  match.playerOfSide[static_cast<std::size_t>(side)](view, state.moveNo, state.from, state.to);
  const Verdict verdict = judgeMove(side, state.from, state.to);
  notifyMove(side, verdict);
  ++state.moveNo;
}

std::string resultText(const GameOutcome& outcome) {
  if (outcome.winner == 0) {
    return "Remiza... Prekroceny max.pocet tahov !";
  }
  return "Vyhral hrac c. " + std::to_string(outcome.winner) +
         (outcome.millFormed ? ". Vytvoril mlyn." : ". Nespravny tah.");
}

}  // namespace

// In this order: the Team 2 player's module silences the speaker and routes console text
// through the character output; the random player's seeds the shared generator.
void initialiseModules() {
  Team2PlayerInit();
  RandomPlayerInit();
}

void runProgram() {
  initialiseModules();
  mainLoop();
}

void mainLoop() {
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
    const int first = promptForTeam("Prvy hrac:");
    if (first == 0) {
      return;
    }
    const int second = promptForTeam("Druhy hrac:");
    if (second == 0) {
      return;
    }
    chooseTeams(first, second);
    playMatch();
  } while (promptForAnotherMatch());
  setTextAttribute(YellowText);
  writeLine("Dovidenia !!!");
}

void chooseTeams(int firstTeam, int secondTeam) {
  chooseSides(firstTeam, rosterPlayer(firstTeam), secondTeam, rosterPlayer(secondTeam));
}

void chooseSides(int firstTeam, PlayerProc firstPlayer, int secondTeam, PlayerProc secondPlayer) {
  match.teamOfSide = {0, firstTeam, secondTeam};
  match.playerOfSide = {nullptr, firstPlayer, secondPlayer};
}

int teamOfSide(int side) {
  return match.teamOfSide.at(static_cast<std::size_t>(side));
}

void observeGames(GameObserver* observer) {
  match.observer = observer;
}

void playMatch() {
  openGraphics();
  playGame();
  const int firstResult = game().outcome.winner;
  std::swap(match.teamOfSide[1], match.teamOfSide[2]);
  std::swap(match.playerOfSide[1], match.playerOfSide[2]);
  playGame();
  const int secondResult = game().outcome.winner;
  closeGraphics();
  if (firstResult != 0 && firstResult == secondResult) {
    setTextAttribute(YellowText);
    writeString("Totalne vitazstvo druzstva c. ");
    writeIntLine(firstResult);
  } else {
    setTextAttribute(LightGrey);
    writeLine("Remiza . . .");
  }
}

void playGame() {
  GameState& state = game();
  resetBoard();
  showStatus("Stlac lubovolny klaves na zacatie hry !");
  waitForKeyAndScanCode();
  state.moveNo = 1;
  state.outcome = GameOutcome{};
  state.from = 0;
  state.to = 0;
  if (match.observer != nullptr) {
    match.observer->gameStarted();
  }
  showStatus("Hram . . .");
  GameOutcome& outcome = state.outcome;
  do {
    askAndJudge(1, state.board);
    readKey();
    if (!outcome.stopped && !outcome.millFormed) {
      askAndJudge(2, exchangeSides(state.board));
      readKey();
      if (keyWaiting() && readKey() == KeyEsc) {
        outcome.stopped = true;
      }
    }
  } while (!outcome.millFormed && state.moveNo < MoveLimit && !outcome.stopped);
  outcome.winner =
      outcome.winner == 0 ? 0 : static_cast<std::uint8_t>(match.teamOfSide[outcome.winner]);
  if (match.observer != nullptr) {
    match.observer->gameEnded();
  }
  showStatus(resultText(outcome));
  waitForKeyAndScanCode();
}

}  // namespace mill
