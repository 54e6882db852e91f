/*
 * Defines what each command-line option accepts and where its value goes. A reader checks the text
 * first and then stores the result in Options, or returns one message that names the option.
 * wholeNumber and fileName make the readers that differ only in name, range or target, while the
 * remaining options have a lambda of their own in the table. Team names are looked up in
 * options.players, so the players have to be in Options before --teams or --gauntlet is read.
 */
#include "arena/cli/option_table.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "arena/plan/openings.h"
#include "arena/plan/schedule.h"
#include "arena/serve/live_server.h"
#include "arena/stats/sprt.h"
#include "host/roster.h"
#include "io/message_text.h"
#include "host/time_control.h"

namespace mill::arena {

namespace {

// Small enough that the reader of --threads can cast the checked number to int.
constexpr int MaxThreads = 1024;
// One day, 86400 seconds. It is also the upper limit for --time-margin and --startup-time, and it
// fits an int.
constexpr int MaxMoveSeconds = 24 * 60 * 60;

// Takes digits only, from the first character to the last: "12x" stops at the x and is refused, as
// are "", "-1" and "+1". Leading zeros are accepted, so "007" is 7. A number too large for 64 bits
// gives nullopt, not a wrapped value.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars succeeds on a number followed by other text, so the end it reached has to be
  // compared with the end of the text.
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string badNumber(std::string_view option, std::string_view text, std::string_view what) {
  return std::string(option) + " wants " + std::string(what) + ", not '" + std::string(text) + "'";
}

// Both ends of the range are allowed. `value` is written only on success, so a caller's number
// stays as it was when a message comes back.
std::optional<std::string> numberInRange(std::string_view option, std::string_view text,
                                         std::uint64_t low, std::uint64_t high,
                                         std::uint64_t& value) {
  const std::optional<std::uint64_t> number = parseNumber(text);
  if (!number || *number < low || *number > high) {
    return badNumber(option, text,
                     "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  value = *number;
  return std::nullopt;
}

// Tries the text as the name of a --player, then as the perfect player, then as a number, and the
// first match decides. options.players must be filled in by then, or a player's name is refused as
// a bad number. Use `team` only after nullopt: for the keyboard player it is already set when the
// message is returned.
std::optional<std::string> teamNumber(std::string_view option, std::string_view text,
                                      const Options& options, int& team) {
  for (const PlayerOption& player : options.players) {
    if (player.name == text) {
      team = player.team;
      return std::nullopt;
    }
  }
  if (text == PerfectName) {
    team = PerfectTeam;
    return std::nullopt;
  }
  const std::optional<std::uint64_t> number = parseNumber(text);
  if (!number || *number < FirstTeam || *number > LastTeam) {
    return badNumber(option, text,
                     options.players.empty()
                         ? "team numbers from 1 to 7 or perfect"
                         : "team numbers from 1 to 7 or names of --player or perfect");
  }
  // The range test above keeps the number between FirstTeam and LastTeam, so the cast loses
  // nothing.
  team = static_cast<int>(*number);
  if (team == KeyboardTeam) {
    return "team 7 is the keyboard player, which needs a person at the keys; the arena plays "
           "computer players only";
  }
  return std::nullopt;
}

// Splits the text at commas and resolves each item with teamNumber. For "1,2" the first item is
// "1" with the comma at 1, the next start is 2, and the search then finds no comma, so "2" is the
// last item. A comma at the end leaves an empty item, which is looked up like the others and is
// not a number. After a message the list may hold the teams read so far.
std::optional<std::string> parseTeams(std::string_view text, Options& options) {
  std::vector<int>& teams = options.teams;
  // The list is built afresh, so it holds the teams of this value alone and the test for
  // duplicates sees no older ones.
  teams.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Without another comma the count is npos - start, still far more than what is left, and
    // substr cuts it to the end of the text.
    const std::string_view item = text.substr(start, comma - start);
    int team = 0;
    if (auto error = teamNumber("--teams", item, options, team)) {
      return error;
    }
    // The comparison is between resolved numbers, so a team named in two ways is caught too. The
    // message shows the item as it was typed.
    if (std::find(teams.begin(), teams.end(), team) != teams.end()) {
      return "--teams names team " + std::string(item) + " twice";
    }
    teams.push_back(team);
    if (comma == std::string_view::npos) {
      return std::nullopt;
    }
    start = comma + 1;
  }
}

// The players are read before the other options, which may name them.
std::optional<std::string> checkPlayer(const std::string& /*value*/, Options& /*options*/) {
  // parseOptions has passed the arguments to readPlayers before the parser runs, so there is
  // nothing left to store. The entries using this reader are still needed: they make the parser
  // accept the option with its value, and the help list it.
  return std::nullopt;
}

// Makes a reader for a number from `low` to `high`. `store` is called only with a number in that
// range, so it may cast to a narrower type as long as `high` fits that type.
ValueReader wholeNumber(const char* name, std::uint64_t low, std::uint64_t high,
                        const std::function<void(Options&, std::uint64_t)>& store) {
  // The reader outlives this call, so it captures by copy. That copies the function behind
  // `store`, but only the pointer `name`, which must therefore point to text that lasts, such as a
  // literal.
  return [=](const std::string& text, Options& options) -> std::optional<std::string> {
    std::uint64_t number = 0;
    if (auto error = numberInRange(name, text, low, high, number)) {
      return error;
    }
    store(options, number);
    return std::nullopt;
  };
}

// The pointer to a member says which field of Options gets the name, so one function serves all
// the file options. The file is neither opened nor looked for here.
ValueReader fileName(const char* name, std::string Options::*file) {
  return [=](const std::string& text, Options& options) -> std::optional<std::string> {
    // An empty field in Options means that the file was not asked for. Storing an empty name from
    // "--json=" would silently drop the option.
    if (text.empty()) {
      return std::string(name) + " wants a file name";
    }
    options.*file = text;
    return std::nullopt;
  };
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers to its entries stay valid. An entry has either a reader or a flag and leaves the other
// null; makeParser looks at the flag first. Setting definesRun makes checkCombination refuse the
// option together with --resume.
const std::vector<OptionEntry>& optionTable() {
  static const std::vector<OptionEntry> Table{
      {"--teams", "1,2,...",
       "the teams that take part (default: every computer player);\n"
       "perfect is the player that plays from the tables",
       true, [](const std::string& text, Options& options) { return parseTeams(text, options); },
       nullptr},
      {"--gauntlet", "T", "team T meets each other team, instead of a round robin", true,
       [](const std::string& text, Options& options) {
         // The result goes straight into options.gauntlet. Without the option that field keeps its
         // 0, which means a round robin.
         return teamNumber("--gauntlet", text, options, options.gauntlet);
       },
       nullptr},
      {"--matches", "N", "matches per pairing (default 100)", true,
       wholeNumber("--matches", 1, MaxMatches,
                   [](Options& options, std::uint64_t value) { options.matches = value; }),
       nullptr},
      {"--self", nullptr, "each team also meets itself", true, nullptr, &Options::self},
      {"--seed", "S",
       "seed of the run (default: drawn from the clock and printed);\n"
       "the same seed gives the same games whatever the threads",
       true,
       wholeNumber("--seed", 0, UINT64_MAX,
                   [](Options& options, std::uint64_t value) { options.seed = value; }),
       nullptr},
      {"--threads", "N",
       "worker threads (default: one per core the program may run on, as its\n"
       "CPU affinity mask (taskset, a scheduler) and a cgroup CPU quota allow);\n"
       "a small run has fewer workers: one per batch of 16 or 64 matches",
       false,
       wholeNumber("--threads", 1, MaxThreads,
                   [](Options& options, std::uint64_t value) {
                     // At most MaxThreads, so it fits an int. The range starts at 1 because 0 in
                     // this field stands for the default, one per core.
                     options.threads = static_cast<int>(value);
                   }),
       nullptr},
      {"--records", "FILE", "every game as one line of JSON, in match order", true,
       fileName("--records", &Options::records), nullptr},
      {"--pgn", "FILE", "every game as a readable move list", false,
       fileName("--pgn", &Options::pgn), nullptr},
      {"--json", "FILE", "the summary as JSON", false, fileName("--json", &Options::json), nullptr},
      {"--html", "FILE",
       "the tournament report: one page of tables, charts and a viewer\n"
       "of the games, that needs nothing but a browser",
       false, fileName("--html", &Options::html), nullptr},
      {"--serve", "ADDRESS",
       "while the run plays, a live page of it in the browser, at\n"
       "PORT on 127.0.0.1 (0: a free port, printed) or at HOST:PORT",
       false,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         // The parsed address is used only to accept or refuse the text; what is kept is the text
         // itself.
         if (!parseServeAddress(text)) {
           return "--serve wants PORT (0 to 65535) or HOST:PORT with a numeric address, not " +
                  io::quotedText(text);
         }
         options.serve = text;
         return std::nullopt;
       },
       nullptr},
      {"--resume", "FILE", "continue the run whose records FILE holds, appending to it", false,
       fileName("--resume", &Options::resume), nullptr},
      {"--move-time", "S",
       "a player that takes longer than S seconds (0.05 allowed) over\n"
       "one move is stuck: the run ends there, naming the game\n"
       "(default 10; a built-in player gets 1 s at least); a player in\n"
       "another program loses that game (a time forfeit)",
       false,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         // parseSeconds gets the upper limit and returns nothing for a text it refuses, so one
         // message covers both a malformed number and one out of range.
         const auto time = parseSeconds(text, MaxMoveSeconds);
         if (!time) {
           return "--move-time wants seconds from 0.001 to " + std::to_string(MaxMoveSeconds) +
                  " (up to three decimals), not '" + text + "'";
         }
         options.moveTime = *time;
         return std::nullopt;
       },
       nullptr},
      {"--tc", "TIME+INC",
       "a clock for each side of every game: TIME seconds, and INC\n"
       "more after each move (10+0.1), or MOVES/TIME+INC with TIME\n"
       "added again every MOVES moves (40/60+0); a player in another\n"
       "program whose clock runs out loses on time; each move's time\n"
       "goes into the records and the PGN",
       false,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         std::string error;
         // The result is assigned before it is tested: a refused text leaves timeControl empty,
         // and the reason returned is the one left in `error`.
         options.timeControl = parseTimeControl(text, error);
         if (!options.timeControl) {
           return error;
         }
         return std::nullopt;
       },
       nullptr},
      {"--time-margin", "S",
       "how far past its clock such a player may answer before it\n"
       "loses on time (default 0.05)",
       false,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         // Exactly "0" is handled here, because a margin may be zero while the least time that
         // --move-time names is 0.001. Wrapping the zero in an optional gives both branches a
         // matching type.
         const auto margin = text == "0" ? std::optional(std::chrono::milliseconds(0))
                                         : parseSeconds(text, MaxMoveSeconds);
         if (!margin) {
           return "--time-margin wants seconds from 0 to " + std::to_string(MaxMoveSeconds) +
                  " (up to three decimals), not '" + text + "'";
         }
         options.timeMargin = *margin;
         return std::nullopt;
       },
       nullptr},
      {"--shard", "K/N",
       "play only the K-th of N equal slices of the run's matches, by\n"
       "match number; mill-arena merge puts the slices' records together",
       true,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         // An empty shard means the whole run, so a text that parseShard refuses must end in a
         // message and not go on as a full run.
         options.shard = parseShard(text);
         if (!options.shard) {
           return "--shard wants K/N, the K-th of N slices (K from 1 to N, N at most " +
                  std::to_string(MaxShards) + "), not '" + text + "'";
         }
         return std::nullopt;
       },
       nullptr},
      {"--sprt", "elo0=A,elo1=B[,alpha=0.05,beta=0.05][,model=normalized|logistic]",
       "for two teams (or a gauntlet, each opponent on its own): stop\n"
       "once a sequential test on the matches accepts that the first\n"
       "team is stronger by at most elo0 or by at least elo1 (normalised\n"
       "or logistic Elo); --matches is the most it plays",
       true,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         std::string error;
         // As with --tc the reason comes back in `error`, but here the option's name is put in
         // front of it.
         options.sprt = parseSprtSettings(text, error);
         if (!options.sprt) {
           return "--sprt: " + error;
         }
         return std::nullopt;
       },
       nullptr},
      {"--player", "NAME=COMMAND",
       "a player in another program (docs/protocol.md): NAME in --teams\n"
       "and --gauntlet, team 8, 9, ... and NAME in the outputs; COMMAND\n"
       "is split into words at blanks (quotes keep blanks in a word)\n"
       "and run without a shell; repeatable",
       false, checkPlayer, nullptr},
      {"--player-set", "NAME:SETTING=VALUE",
       "a value for a setting that player NAME declares in its\n"
       "handshake, sent before its first game; repeatable",
       false, checkPlayer, nullptr},
      {"--player-dir", "NAME=DIR", "the folder player NAME runs in (default: this one)", false,
       checkPlayer, nullptr},
      {"--player-env", "NAME:VAR=VALUE", "VAR=VALUE in the environment of player NAME; repeatable",
       false, checkPlayer, nullptr},
      {"--players", "FILE",
       "players in other programs from a TOML or JSON file: [[player]]\n"
       "tables with name, command, and optionally folder, environment,\n"
       "settings and tc (docs/protocol.md)",
       false, checkPlayer, nullptr},
      {"--startup-time", "S",
       "such a player that is not ready S seconds after it starts\n"
       "loses its game (a time forfeit; default 10); one that is not\n"
       "ready within S when it is first tried ends the run before it\n"
       "starts",
       false,
       wholeNumber("--startup-time", 1, MaxMoveSeconds,
                   [](Options& options, std::uint64_t value) {
                     // At most MaxMoveSeconds, 86400, so the cast to int keeps the value.
                     options.startupSeconds = static_cast<int>(value);
                   }),
       nullptr},
      {"--player-logs", "DIR",
       "keep each such player's standard error, and the lines\n"
       "exchanged before each game it lost, in DIR/NAME.log (DIR is\n"
       "made when it is not there)",
       false,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         std::error_code error;
         // A name with nothing there is accepted, since the directory may be made later; only
         // something that exists and is no directory is refused. The error code keeps both tests
         // from throwing, and a failed exists counts as not there.
         if (text.empty() || (std::filesystem::exists(text, error) &&
                              !std::filesystem::is_directory(text, error))) {
           return "--player-logs wants a directory, and '" + text + "' is none";
         }
         options.playerLogs = text;
         return std::nullopt;
       },
       nullptr},
      {"--openings", "FILE",
       "every match starts both its games with a line of FILE, the k-th\n"
       "match of each pairing with the k-th line, cycling: moves as the\n"
       "records write them or point names (d6 d5, a slide d6-d5); #\n"
       "starts a comment",
       true, fileName("--openings", &Options::openingsFile), nullptr},
      {"--openings-order", "file|random",
       "play the lines in the file's order (default), or pick each\n"
       "match's line with the seed",
       true,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         if (text != "file" && text != "random") {
           return "--openings-order wants file or random, not '" + text + "'";
         }
         // The field is optional so that checkCombination can tell a given "file" from no option
         // at all: either order without --openings is refused.
         options.openingsOrder = text == "random" ? OpeningOrder::Random : OpeningOrder::File;
         return std::nullopt;
       },
       nullptr},
      {"--random-openings", "K",
       "every match starts both its games with K random placements\n"
       "(1 to 8) drawn from the seed",
       true,
       wholeNumber("--random-openings", 1, MaxRandomPlacements,
                   [](Options& options, std::uint64_t value) {
                     // At least 1 when the option is given, so 0 in this field keeps meaning that
                     // no random openings were asked for.
                     options.randomOpenings = static_cast<int>(value);
                   }),
       nullptr},
      {"--analyse", nullptr,
       "judge every move against perfect play, from the tables that\n"
       "mill-solve makes",
       false, nullptr, &Options::analyse},
      {"--solve", nullptr, "make the tables first when they are missing", false, nullptr,
       &Options::solve},
      {"--tables", "DIR", "where the tables are (default: where mill-solve puts them)", false,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         // An empty text in options.tables stands for the default folder, so an empty value is
         // refused here instead of quietly choosing that one.
         if (text.empty()) {
           return "--tables wants a folder";
         }
         options.tables = text;
         return std::nullopt;
       },
       nullptr},
      {"--bench", nullptr,
       "measure games per second: one thread, all cores as threads\n"
       "and as processes, without and with records and PGN",
       false, nullptr, &Options::bench},
      {"--signature", nullptr, "print a hash of the records of a small fixed run", false, nullptr,
       &Options::signature},
  };
  return Table;
}

}  // namespace mill::arena
