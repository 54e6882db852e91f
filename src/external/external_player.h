// Players in other programs, as roster entries like any other: a player procedure that
// sends the view, the move number and the shared bytes over the protocol and writes back
// the two bytes it reads. Starting the program, the handshake, time limits, restarts, the
// log and the end of the process all happen here; the host never learns the difference.
//
// A player that does not keep to the protocol (no answer in time, its program ended or
// closed its output, a line that is not the protocol) loses the game it was asked in: its
// answer is then a `from` of 0, which the referee refuses as it refuses any such answer, and
// the fault is kept for the host to read with takeFault. Its program is ended and started
// again when it is next asked for a move.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "external/process.h"
#include "external/protocol.h"
#include "rules/board.h"

namespace mill::external {

enum class Fault : std::uint8_t { Time, Crash, Protocol };
// "time", "crash", "protocol".
std::string_view faultName(Fault fault);
std::optional<Fault> faultFromName(std::string_view name);

struct Limits {
  // From starting the program to its "ready".
  std::chrono::milliseconds startup{5000};
  // From sending a move request to the answer.
  std::chrono::milliseconds move{1000};
  // From "quit" to the program's end, before it is killed.
  std::chrono::milliseconds grace{200};
};

// One player as the user named it: the words of its command and the limits it plays under.
struct PlayerSpec {
  std::string label;
  std::vector<std::string> command;
  Limits limits;
  // Its standard error and the host's notes on its faults; nullptr discards them.
  PlayerLog* log = nullptr;
};

struct FaultReport {
  Fault fault = Fault::Protocol;
  // What happened, for a person: "no answer within 1000 ms".
  std::string detail;
  // The move it was asked for; 0 when it failed before a move (at the start).
  std::int16_t moveNo = 0;
  // The last lines exchanged, oldest first, "> " for the host's and "< " for the player's.
  std::vector<std::string> lastLines;
};

// What a player program said of itself in the handshake.
struct Identity {
  std::string name;
  std::string author;
  PointStyle style = PointStyle::Numbers;
};

// One player program and the host's side of the protocol with it.
class ExternalPlayer {
 public:
  explicit ExternalPlayer(const PlayerSpec& spec) : spec_(spec) {}
  ~ExternalPlayer() { quit(); }
  ExternalPlayer(const ExternalPlayer&) = delete;
  ExternalPlayer& operator=(const ExternalPlayer&) = delete;

  // Starts the program and runs the handshake, unless it is running already. False on a
  // fault, which lastFault() then tells.
  bool start();
  // Asks for the move `moveNo` of game number `game` (a "newgame" line with `seed` goes
  // first when the program has not played in that game yet). The answer is left in `from`
  // and `to`; true unless the player faulted, when `from` is 0.
  bool play(const BoardView& view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to,
            std::uint64_t game, std::uint64_t seed);
  // "quit", the grace time, then the end of the process.
  void quit();
  // Writes to the log how the player lost the game it just played, with the last lines
  // exchanged, so that its author can repeat the game.
  void noteLoss(std::string_view how);

  bool running() const { return process_.started(); }
  const Identity& identity() const { return identity_; }
  const FaultReport& lastFault() const { return fault_; }

 private:
  bool handshake(Deadline deadline);
  bool ask(const BoardView& view, std::int16_t moveNo, std::uint8_t& from, std::uint8_t& to,
           std::uint64_t game, std::uint64_t seed);
  bool send(std::string_view line, Deadline deadline, std::int16_t moveNo);
  // Reads one line into line_; false on a fault.
  bool receive(Deadline deadline, std::int16_t moveNo);
  bool fail(Fault fault, std::string detail, std::int16_t moveNo);
  void remember(char direction, std::string_view line);
  std::vector<std::string> lastLines() const;
  void noteWithLastLines(std::string note) const;

  const PlayerSpec& spec_;
  ChildProcess process_;
  Identity identity_;
  FaultReport fault_;
  std::string line_;
  // The game the program last heard of in a "newgame" line.
  std::optional<std::uint64_t> game_;
  static constexpr std::size_t Remembered = 12;
  std::array<std::string, Remembered> lastLines_;
  std::size_t linesSeen_ = 0;
};

// Starts the program, runs the handshake and quits it again: a check, before a run, that
// the command is a player. nullopt and `error` set when it is not.
std::optional<Identity> probePlayer(const PlayerSpec& spec, std::string& error);

// Program-wide table of external players, filled before any game is played. Each thread
// runs its own processes for them, started when that thread first asks for a move and
// ended by quitExternalPlayers or when the thread ends.
constexpr int MaxExternalPlayers = 16;
// The procedure of the player; nullptr when the table is full. `spec` is kept.
PlayerProc registerExternalPlayer(PlayerSpec spec);
// The host calls this when a game starts on the calling thread: `seed` is the game's seed,
// which each external player's program is given for its own generator.
void beginExternalGame(std::uint64_t seed);
// The fault of the calling thread's external player in the move just asked, once; nullopt
// when there was none.
std::optional<FaultReport> takeFault();
// noteLoss for the calling thread's program of a registered procedure; nothing for any
// other procedure.
void noteExternalLoss(PlayerProc player, std::string_view how);
// The spec behind a registered procedure, or nullptr for any other procedure.
const PlayerSpec* externalPlayerSpec(PlayerProc player);
void quitExternalPlayers();

}  // namespace mill::external
