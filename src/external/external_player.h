// Players in other programs, seated like any other player: the object sends the view, the
// move number and the shared bytes over the protocol and writes back the two bytes it
// reads. Starting the program, the handshake, time limits, restarts, the log and the end of
// the process all happen here; the host sees only a player.
//
// A player that does not keep to the protocol (no answer in time, its program ended or
// closed its output, a line that is not the protocol) gives no answer: it loses the game
// with the reason, and its program is ended and started again when it is next asked.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "external/process.h"
#include "external/protocol.h"
#include "records/names.h"
#include "rules/board.h"
#include "rules/player.h"

namespace mill::external {

struct Limits {
  // From starting the program to its "ready".
  std::chrono::milliseconds startup{5000};
  // From sending a move request to the answer.
  std::chrono::milliseconds move{1000};
  // From "quit" to the program's end, before it is killed.
  std::chrono::milliseconds grace{200};
  // In a game with a clock, how far past its clock an answer may come before it is a loss
  // on time: what the pipes and the host's own work take is not the player's.
  std::chrono::milliseconds margin{0};
  // How long the host looks for an answer before it sleeps: worth it only where a core is
  // free for it.
  std::chrono::microseconds spin{0};
};

// One player as the user named it: the words of its command, where and how it runs, its
// settings and the limits it plays under.
struct PlayerSetup {
  std::string label;
  std::vector<std::string> command;
  Limits limits;
  // Its standard error and the host's notes on its faults; nullptr discards them.
  PlayerLog* log = nullptr;
  // The folder it runs in ("": ours), and NAME=VALUE added to its environment.
  std::string directory;
  std::vector<std::string> environment;
  // Values for settings it declares in its handshake, sent before its first game.
  std::vector<std::pair<std::string, std::string>> settings;
};

struct FaultReport {
  Failure failure = Failure::None;
  // What happened, for a person: "no answer within 1000 ms".
  std::string detail;
  // The move it was asked for; 0 when it failed before a move (at the start).
  std::int16_t moveNo = 0;
  // The last lines exchanged, oldest first, "> " for the host's and "< " for the player's.
  std::vector<std::string> lastLines;
  // The fault is in the settings the user gave, not in the player.
  bool setting = false;
};

// What a player program said of itself in the handshake.
struct Identity {
  std::string name;
  std::string author;
  PointStyle style = PointStyle::Numbers;
  // The version of the protocol it speaks, and the settings it declares.
  int version = FirstProtocolVersion;
  std::vector<OptionDeclaration> options;
  // How long it took from its start to its "ready".
  std::chrono::milliseconds startup{0};
};

// One player program and the host's side of the protocol with it.
class ExternalPlayer : public Player {
 public:
  // The setup is kept by reference and must outlive the player.
  explicit ExternalPlayer(const PlayerSetup& setup) : setup_(setup) {}
  explicit ExternalPlayer(const PlayerSetup&& setup) = delete;
  ~ExternalPlayer() override { quit(); }

  // The program is started if it is not running, and hears of the game before its first
  // move; its seed is the state of the host's generator as the game starts (moved on when
  // that state is the one the last game had, so that games seeded from it differ).
  void newGame(int side, int openingMoves) override;
  void clocksBeforeMove(const MoveClocks& clocks) override { clocks_ = clocks; }
  // A lost game goes into the log with the last lines exchanged.
  void gameEnded(int winningSide) override;
  Failure move(BoardView view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to) override;

  // Starts the program and runs the handshake, unless it is running already. False on a
  // fault, which lastFault() then tells.
  bool start();
  // "quit", the grace time, then the end of the process.
  void quit();

  bool running() const { return process_.started(); }
  const Identity& identity() const { return identity_; }
  const FaultReport& lastFault() const { return fault_; }

 private:
  bool handshake(Deadline deadline);
  bool sendSettings(Deadline deadline);
  // The most the answer to the next move may take.
  std::chrono::milliseconds moveLimit() const;
  bool ask(const BoardView& view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to);
  bool send(std::string_view line, Deadline deadline, std::int16_t moveNo);
  // Lines go out together: those queued are written at the next send, in one write.
  void queue(std::string_view line);
  // Writes the lines queued.
  bool flush(Deadline deadline, std::int16_t moveNo);
  // Reads one line into line_; false on a fault.
  bool receive(Deadline deadline, std::int16_t moveNo);
  bool fail(Failure failure, std::string detail, std::int16_t moveNo);
  void remember(char direction, std::string_view line);
  std::vector<std::string> lastLines() const;
  void noteWithLastLines(std::string note) const;
  // Writes to the log how the player lost the game it just played, with the last lines
  // exchanged, so that its author can repeat the game.
  void noteLoss(std::string_view how);

  const PlayerSetup& setup_;
  ChildProcess process_;
  Identity identity_;
  FaultReport fault_;
  std::string line_;
  // The lines queued and not written yet, with their line ends.
  std::string out_;
  // The "newgame" line still to be sent before the next move request.
  std::string newGame_;
  int side_ = 0;
  std::uint64_t seed_ = 0;
  // The generator's state at the last game's start.
  std::uint64_t lastState_ = 0;
  bool seeded_ = false;
  // A start that failed at newGame, told at the move that follows.
  bool startFailed_ = false;
  MoveClocks clocks_;
  static constexpr std::size_t Remembered = 12;
  std::array<std::string, Remembered> lastLines_;
  std::size_t linesSeen_ = 0;
};

// Starts the program, runs the handshake (with 30 seconds at least to get ready), sends its
// settings and quits it again: a check, before a run, that the command is a player that
// takes its settings and gets ready within its start-up limit. nullopt and `error` set when
// it is not.
std::optional<Identity> probePlayer(const PlayerSetup& setup, std::string& error);

// The players in other programs of one program's run, each checked before the run and with
// its log. They stay where they are, for the players made from them.
class PlayerPrograms {
 public:
  PlayerPrograms() = default;
  PlayerPrograms(const PlayerPrograms&) = delete;
  PlayerPrograms& operator=(const PlayerPrograms&) = delete;
  // What its players left behind ends with them.
  ~PlayerPrograms() { endStrayProcesses(); }

  void add(PlayerSetup setup);

  struct Problem {
    // The player, in the order added.
    std::size_t index = 0;
    std::string message;
  };
  // Tries each player (probePlayer); once all are players, opens DIR/LABEL.log for each
  // (making DIR when it is not there), kept to `logBytes`, unless `logDirectory` is empty.
  // The first problem, if any.
  std::optional<Problem> check(const std::string& logDirectory, std::size_t logBytes);

  std::size_t size() const { return setups_.size(); }
  const PlayerSetup& setup(std::size_t index) const { return setups_[index]; }
  // Who the player is, as it said in the check.
  const Identity& identity(std::size_t index) const { return identities_[index]; }
  // A player of the program `index`, for a roster's factory.
  std::unique_ptr<Player> make(std::size_t index) const;

 private:
  std::deque<PlayerSetup> setups_;
  std::vector<Identity> identities_;
  std::vector<std::unique_ptr<PlayerLog>> logs_;
};

}  // namespace mill::external
