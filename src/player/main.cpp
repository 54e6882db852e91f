// mill-player: one of the built-in computer players, or the perfect player on the solver's
// tables, served over the protocol on standard input and output, so that other hosts can
// use it and so that the protocol is played by real players. It runs the module
// initialisations as the game program does; each game reseeds its generator from the
// host's seed for that game. With a host that speaks version 2 it plays exactly as it
// would inside that host: its clock reads what the host's clock reads at each move, and a
// game from an opening puts its module back as program start leaves it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "external/process.h"
#include "external/protocol.h"
#include "frontends/scripted.h"
#include "host/roster.h"
#include "io/message_text.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "players/perfect.h"
#include "solver/table_file.h"

namespace {

using namespace mill;
using namespace mill::external;

constexpr int UsageError = 2;
constexpr int ProtocolError = 1;
// A host of version 1 tells no clock: the player's moves on by this much per move, as if a
// key were pressed after each.
constexpr int ClockStepHundredths = 50;

constexpr const char* Usage =
    "Usage: mill-player --team N\n"
    "       mill-player --perfect [--tables DIR]\n"
    "\n"
    "Plays the built-in computer player of team N (1 to 6), or the perfect player from the\n"
    "tables mill-solve makes (in DIR, or where mill-solve puts them), for a host that speaks\n"
    "the players' protocol (docs/protocol.md) on standard input and output.\n";

// The player being served: how it introduces itself, how it answers, and how its module is
// put back as program start leaves it (nullptr for a player that keeps nothing).
struct Served {
  std::string name;
  std::string author;
  std::function<void(const BoardView& view, std::int16_t moveNo, std::uint8_t& from,
                     std::uint8_t& to)>
      move;
  void (*restart)() = nullptr;
};

// No screen and no keys: only the clock matters to the players, and it follows the game.
class PlayerFrontEnd : public ScriptedFrontEnd {
 public:
  void textWritten(std::string_view /*text*/, int /*attribute*/) override {}
};

// Whole lines with their line ends, in one write where the pipe takes them.
bool writeText(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "mill-player: %s\n", io::terminalText(message).c_str());
  return ProtocolError;
}

int serve(const Served& player, PlayerFrontEnd& frontEnd) {
  // It sleeps until the host writes: it cannot tell whether a core is free for spinning,
  // and where the run's processes outnumber the cores a spin takes the core from the host
  // it waits for. The host, which knows, spins for the answer instead.
  LineReader input(STDIN_FILENO);
  std::string line;
  std::string error;
  if (input.read(line, NoDeadline) != ReadStatus::Line) {
    return fail("no handshake from the host");
  }
  const auto hello = parseRequest(line, PointStyle::Numbers, error);
  if (!hello || hello->kind != Request::Kind::Hello) {
    return fail("the host did not start with the handshake: " + error);
  }
  if (hello->version < FirstProtocolVersion) {
    return fail("the host speaks version " + std::to_string(hello->version) +
                " of the protocol; this player speaks versions " +
                std::to_string(FirstProtocolVersion) + " to " + std::to_string(ProtocolVersion));
  }
  // A newer host speaks the versions before its own too.
  const int version = std::min(hello->version, ProtocolVersion);
  std::string out;
  for (const std::string& handshake :
       {nameLine(player.name), authorLine(player.author),
        version >= 2 ? versionLine(version) : std::string(), std::string(ReadyLine)}) {
    if (!handshake.empty()) {
      out += handshake;
      out += '\n';
    }
  }
  if (!writeText(out)) {
    return fail("cannot write to the host");
  }
  std::uint64_t gameClock = 0;
  // Kept from one line to the next: a move request fills its members in place.
  Request request;
  while (true) {
    const ReadStatus status = input.read(line, NoDeadline);
    if (status == ReadStatus::Closed) {
      return EXIT_SUCCESS;
    }
    if (status != ReadStatus::Line) {
      return fail("the host wrote a line that is too long");
    }
    if (!quickMoveRequest(line, PointStyle::Numbers, request)) {
      auto parsed = parseRequestWords(line, PointStyle::Numbers, error);
      if (!parsed) {
        return fail(error);
      }
      request = std::move(*parsed);
    }
    switch (request.kind) {
      case Request::Kind::Hello:
        return fail("the host repeated the handshake");
      case Request::Kind::Quit:
        return EXIT_SUCCESS;
      case Request::Kind::Set:
        return fail("the host sets '" + request.name + "', a setting this player has not");
      case Request::Kind::NewGame:
        // As the host does before a game from an opening, which the module never sees.
        if (request.openingMoves > 0 && player.restart != nullptr) {
          player.restart();
        }
        seedRandom(request.seed);
        gameClock = request.seed;

        break;
      case Request::Kind::Move: {
        frontEnd.setClock(
            request.clocks
                ? timeOfDayAfter(request.clocks->hostClock)
                : timeOfDayAfter(gameClock + static_cast<std::uint64_t>(request.moveNo - 1) *
                                                 ClockStepHundredths),
            0);
        std::uint8_t from = request.from;
        std::uint8_t to = request.to;
        player.move(request.view, request.moveNo, from, to);
        out.clear();
        appendAnswerLine(out, from, to, PointStyle::Numbers);
        out += '\n';
        if (!writeText(out)) {
          return fail("cannot write to the host");
        }
        break;
      }
    }
  }
}

// mill-player --perfect [--tables DIR].
int servePerfect(const std::vector<std::string_view>& arguments) {
  const bool withFolder = arguments.size() == 3 && arguments[1] == "--tables";
  if ((arguments.size() != 1 && !withFolder) || (withFolder && arguments[2].empty())) {
    std::fprintf(stderr, "mill-player: --perfect takes only --tables DIR\n\n%s", Usage);
    return UsageError;
  }
  std::shared_ptr<const solver::Solution> tables;
  try {
    const std::filesystem::path dir =
        withFolder ? std::filesystem::path(arguments[2]) : solver::defaultTablesFolder();
    if (!solver::tablesPresent(dir, solver::Variant{})) {
      std::fprintf(stderr, "mill-player: no perfect-play tables in %s; make them with %s\n",
                   io::terminalText(dir.string()).c_str(),
                   solver::solveCommand(dir, solver::Variant{}).c_str());
      return UsageError;
    }
    tables = solver::loadTables(dir, solver::Variant{});
  } catch (const solver::TableError& error) {
    std::fprintf(stderr, "mill-player: %s\n", io::terminalText(error.what()).c_str());
    return UsageError;
  }
  PlayerFrontEnd frontEnd;
  installFrontEnd(&frontEnd);
  PerfectPlayer perfect(tables);
  return serve({PerfectName, "the perfect player, from the solver's tables",
                [&perfect](const BoardView& view, std::int16_t moveNo, std::uint8_t& from,
                           std::uint8_t& to) { perfect.move(view, moveNo, from, to); }},
               frontEnd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(Usage, stdout);
    return EXIT_SUCCESS;
  }
  if (!arguments.empty() && arguments[0] == "--perfect") {
    return servePerfect(arguments);
  }
  int team = 0;
  if (arguments.size() == 2 && arguments[0] == "--team" && arguments[1].size() == 1) {
    team = arguments[1][0] - '0';
  }
  if (team < FirstTeam || team > LastTeam || team == KeyboardTeam ||
      rosterPlayer(team) == nullptr) {
    std::fprintf(stderr, "mill-player: --team wants a computer player's team, 1 to 6\n\n%s", Usage);
    return UsageError;
  }
  PlayerFrontEnd frontEnd;
  installFrontEnd(&frontEnd);
  builtInRoster().initialiseModules();
  const RosterEntry& entry = *builtInRoster().find(team);
  return serve({"Team " + std::to_string(team), "built-in player of team " + std::to_string(team),
                entry.procedure, entry.restart},
               frontEnd);
}
