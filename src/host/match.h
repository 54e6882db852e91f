// The match host: the program's main line, the match of two games with the sides
// exchanged, and the game loop that alternates the two players and the referee. It owns the
// state of the game being played and seats the players the roster has.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/roster.h"
#include "host/time_control.h"
#include "rules/board.h"
#include "rules/referee.h"

namespace mill {

// The status bar's texts: before a game starts, while it is played, and once it is over.
constexpr std::string_view StartStatus = "Stlac lubovolny klaves na zacatie hry !";
constexpr std::string_view PlayingStatus = "Hram . . .";
std::string resultStatus(const GameResult& result);

// Someone who wants to see every answer as the referee saw it (the arena's records).
class GameObserver {
 public:
  GameObserver() = default;
  GameObserver(const GameObserver&) = delete;
  GameObserver& operator=(const GameObserver&) = delete;
  virtual ~GameObserver() = default;
  virtual void gameStarted() {}
  virtual void moveJudged(int /*side*/, std::uint8_t /*from*/, std::uint8_t /*to*/,
                          Verdict /*verdict*/) {}
  // The side gave no answer (a player in another program: too slow, gone, or off the
  // protocol); the game is over.
  virtual void moveFailed(int /*side*/, Failure /*failure*/) {}
  virtual void gameEnded(const GameResult& /*result*/) {}
};

// One answer as the referee is handed it: the point placed on or slid from, and the point
// slid to (in a placement, whatever byte the side left there).
struct OpeningMove {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  friend bool operator==(const OpeningMove&, const OpeningMove&) = default;
};
// The first moves of a game, given instead of asked of the players.
using Opening = std::vector<OpeningMove>;

// The host of one program: one at a time per thread, as the platform's state is the
// thread's. Players that are objects are made when first seated and kept until the host
// goes; a team seated on both sides gets an instance for each.
class MatchHost {
 public:
  explicit MatchHost(const Roster& roster);
  MatchHost(const MatchHost&) = delete;
  MatchHost& operator=(const MatchHost&) = delete;
  ~MatchHost();

  // Banner, team prompts, match, prompt for another match, until the operator ends it.
  void mainLoop();

  // Seats the teams of the next match on sides 1 and 2; both must be in the roster (else
  // std::invalid_argument).
  void chooseTeams(int firstTeam, int secondTeam);
  // Plays two games between the chosen teams, the second with the sides exchanged, and
  // writes the match result line.
  void playMatch();
  // Plays one game between the teams on their sides now.
  const GameResult& playGame();
  // Ends the game in progress because the player asked for the move never returned; for
  // whoever brought the thread back out of that player.
  const GameResult& stopStuckGame();

  // Every following game starts with these moves, as the answers of the sides to moves 1,
  // 2, ...: judged, shown and observed like any answer, none asked of a player. The players
  // take over at the move after it, from the position it left, each built-in module put
  // back as program start leaves it (it never saw the moves it resets itself from). At
  // most MoveLimit - 1 moves (else std::invalid_argument); empty, as at first, for none.
  void openGamesWith(Opening opening);
  int openingLength() const { return openingLength_; }

  // Every following game has a clock for each side, or none (nullopt, as at first). A
  // player that is an object is told both clocks before each move; one that runs out loses
  // on time by its own limits (a player in another program), and the clocks of the others
  // stop at zero: built-in players live on the virtual clock, whatever the machine does.
  void timeGamesWith(std::optional<TimeControl> control);
  // A clock of its own for one team, in place of the games' (a player given time odds).
  void timeTeamWith(int team, const TimeControl& control);
  // Whether each answer's time is measured (from now on, or no longer): the time a side
  // took over the answer just judged, in microseconds, is then lastMoveMicros() when the
  // observer hears of it (0 for an answer of the opening). A time control measures anyway.
  void measureMoves(bool measure) { measure_ = measure; }
  bool measuresMoves() const { return measure_ || control_ || !teamControls_.empty(); }
  std::uint64_t lastMoveMicros() const { return lastMoveMicros_; }

  int teamOfSide(int side) const;
  const GameState& game() const { return game_; }
  // The observer of this host's games, or nullptr for none.
  void observeGames(GameObserver* observer) { observer_ = observer; }

 private:
  struct Seat {
    int team = 0;
    // One of the two: a built-in procedure, or a player object made for this host.
    PlayerProc procedure = nullptr;
    Player* player = nullptr;
    // The built-in module's restart, for a game from an opening.
    void (*restart)() = nullptr;
  };
  struct Made {
    int team = 0;
    int instance = 0;
    std::unique_ptr<Player> player;
  };

  Seat seat(int team, int instance);
  // Whether a seat holds a player object, which hears of each game's start and end.
  bool playerObjectsSeated() const {
    return seats_[1].player != nullptr || seats_[2].player != nullptr;
  }
  void askAndJudge(int side, const BoardView& view);
  // Asks the side for its answer; the failure, if it gave none.
  Failure ask(const Seat& seated, const BoardView& view);
  // Charges the side's clock with `used`, adds the increment and refills it at a period's end.
  void charge(int side, std::chrono::microseconds used);

  const Roster& roster_;
  GameState game_;
  // Index = side 1..2: as the game is played, and as the teams were chosen for the match.
  std::array<Seat, 3> seats_{};
  std::array<Seat, 3> chosen_{};
  GameObserver* observer_ = nullptr;
  std::vector<Made> made_;
  Opening opening_;
  std::int16_t openingLength_ = 0;
  std::optional<TimeControl> control_;
  std::vector<std::pair<int, TimeControl>> teamControls_;
  // Index = side 1..2: the clock each side plays with in this game, if any.
  std::array<std::optional<TimeControl>, 3> sideControls_{};
  bool measure_ = false;
  std::uint64_t lastMoveMicros_ = 0;
  // Index = side 1..2: what is left on the clocks of the game, in microseconds, and the moves
  // each side has made in it.
  std::array<long long, 3> clockMicros_{};
  std::array<int, 3> movesMade_{};
};

// The whole program after the front end is installed: the roster's module initialisations
// in their order, then the main loop. Returns when the operator ends the program.
void runProgram(const Roster& roster, GameObserver* observer = nullptr);

}  // namespace mill
