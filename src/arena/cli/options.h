// The command line of mill-arena: which teams meet how often, the seed, the threads and the
// files to write.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arena/plan/openings.h"
#include "arena/plan/schedule.h"
#include "arena/plan/test_settings.h"
#include "arena/run/watchdog.h"
#include "host/time_control.h"
#include "records/game_record.h"

namespace mill::arena {

constexpr std::uint64_t DefaultMatches = 100;
// A player in another program that is not ready this long after it starts loses its game.
constexpr int DefaultStartupSeconds = 10;
// How far past its clock a player in another program may answer before it loses on time.
constexpr std::chrono::milliseconds DefaultTimeMargin{50};

// --player NAME=COMMAND, or a player of --players FILE.
struct PlayerOption {
  std::string name;
  std::string command;
  std::vector<std::string> words;
  int team = 0;
  // A hash of its program (see programFingerprint), made as the run starts.
  std::string fingerprint;
  // The folder it runs in ("": ours), NAME=VALUE added to its environment, and values for
  // settings it declares in its handshake (--player-dir, --player-env, --player-set).
  std::string directory;
  std::vector<std::string> environment;
  std::vector<std::pair<std::string, std::string>> settings;
  // Its own clock, in place of the run's --tc (a players file's "tc").
  std::optional<TimeControl> timeControl;
};

struct Options {
  // The teams that take part, in the order given; by default every computer player there is.
  std::vector<int> teams;
  // 0 for a round robin, else the team that meets each other team.
  int gauntlet = 0;
  std::uint64_t matches = DefaultMatches;
  bool self = false;
  std::optional<std::uint64_t> seed;
  // 0: one per core.
  int threads = 0;
  std::string records;
  std::string pgn;
  std::string json;
  // The tournament report page.
  std::string html;
  // Where the live page of the run is served ("" for none): "PORT" or "HOST:PORT".
  std::string serve;
  std::string resume;
  // The most one answer may take (--move-time, in seconds with up to three decimals).
  std::chrono::milliseconds moveTime = std::chrono::seconds(DefaultMoveSeconds);
  // A clock for each side of every game (--tc), and how far past it an answer may come.
  std::optional<TimeControl> timeControl;
  std::chrono::milliseconds timeMargin = DefaultTimeMargin;
  // Play only this slice of the run's matches.
  std::optional<Shard> shard;
  // Stop once the sequential test has its verdict on every pairing.
  std::optional<SprtSettings> sprt;

  std::vector<PlayerOption> players;
  // The players file (--players FILE), whose players come before those of --player.
  std::string playersFile;
  int startupSeconds = DefaultStartupSeconds;
  // A directory for each player's log of its standard error, or "".
  std::string playerLogs;
  // The opening lines' file and their order, or the length of random lines; the lines
  // themselves once the file has been read.
  std::string openingsFile;
  std::optional<OpeningOrder> openingsOrder;
  int randomOpenings = 0;
  Openings openings;
  // Judge every move against the tables; make them first when missing; where they are
  // ("": the solver's default folder).
  bool analyse = false;
  bool solve = false;
  std::string tables;
  bool bench = false;
  bool signature = false;
  bool help = false;
};

// The teams of the run the options ask for: those of --teams, or by default every computer
// player and every --player.
std::vector<int> runTeams(const Options& options);

// Reads the arguments after the program name into `options`: nullopt when they make sense,
// else the one message that tells what is wrong.
std::optional<std::string> parseOptions(const std::vector<std::string>& arguments,
                                        Options& options);

// The help of --help.
std::string usageText();

}  // namespace mill::arena
