/*
 * Turns the command line into a filled and checked Options, or into one message telling what is
 * wrong. parseOptions first gathers the players in other programs, because team lists may name
 * them, then lets CLI11 run the readers of optionTable() on the remaining values, then checks how
 * the options go together, and last reads the openings file. The table serves the parser, the help
 * text and the list of options that --resume refuses. Steps that can fail return nullopt on
 * success and a message otherwise, and the first message ends the parse. The functions on teams
 * and file names at the end can be called from outside as well.
 */
#include "arena/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <variant>

#include "arena/outputs.h"
#include "records/game_record.h"
#include "external/command.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

constexpr int MaxThreads = 1024;
// One day, 86400 seconds: the upper limit of both --move-time and --startup-time, small enough for
// the casts to int there.
constexpr int MaxMoveSeconds = 24 * 60 * 60;

// Accepts digits alone: signs, blanks and an empty text are refused by the first test, `12x`
// because the conversion stops early, and a number beyond 64 bits by its error code. Leading zeros
// are allowed, so 007 is 7.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string badNumber(std::string_view option, std::string_view text, std::string_view what) {
  return std::string(option) + " wants " + std::string(what) + ", not '" + std::string(text) + "'";
}

// Both limits are included. On failure `value` is left as it was.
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

// Tries the names of --player first, then the perfect player, then a number. The three cannot be
// confused: a player's name starts with a letter, and readPlayer refuses the perfect player's
// name. It relies on options.players being complete, which is why readPlayers runs before the
// parser.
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
  team = static_cast<int>(*number);
  if (team == KeyboardTeam) {
    return "team 7 is the keyboard player, which needs a person at the keys; the arena plays "
           "computer players only";
  }
  return std::nullopt;
}

// Splits at commas: `3,5` gives item 3 with the comma at 1, then starts again at 2, finds no comma
// and ends with item 5. An empty item, as in `1,,2` or after a last comma, fails in teamNumber.
std::optional<std::string> parseTeams(std::string_view text, Options& options) {
  std::vector<int>& teams = options.teams;
  teams.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the length is huge, and substr cuts it to the end of the text.
    const std::string_view item = text.substr(start, comma - start);
    int team = 0;
    if (auto error = teamNumber("--teams", item, options, team)) {
      return error;
    }
    // Compares the numbers, not the texts, so `1,01` counts as naming team 1 twice.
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

// What an option does with its value: nullopt when it took it, else the one message that
// tells what is wrong.
using ValueReader = std::function<std::optional<std::string>(const std::string&, Options&)>;

// A player's name: a letter, then letters, digits, '-' and '_'.
constexpr std::size_t MaxPlayerName = 32;
// Tests plain ASCII ranges, so the result does not depend on the locale. The narrow set keeps
// commas out of names, which --teams splits at, and slashes and dots out of the log's file name.
bool validPlayerName(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || name.size() > MaxPlayerName || !letter(name.front())) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Reads one --player value into options.players.
std::optional<std::string> readPlayer(std::string_view value, Options& options) {
  // Splits at the first equals sign, so the command may hold more of them: `bot=./bot --level=3`
  // gives the name bot and the command `./bot --level=3`.
  const std::size_t equals = value.find('=');
  const std::string_view name = value.substr(0, equals);
  if (equals == std::string_view::npos || !validPlayerName(name)) {
    return "--player wants NAME=COMMAND, NAME a letter and then letters, digits, '-' or '_' "
           "(at most " +
           std::to_string(MaxPlayerName) + "), not '" + std::string(value) + "'";
  }
  // Such a name would be ambiguous; teamNumber, for one, looks at the players first, so a player
  // named like the perfect one would hide it.
  if (builtInRoster().find(name) != nullptr || name == PerfectName) {
    return "--player " + std::string(name) + ": that is the name of a built-in player";
  }
  for (const PlayerOption& player : options.players) {
    if (player.name == name) {
      return "--player names '" + std::string(name) + "' twice";
    }
  }
  if (options.players.size() >= MaxPlayers) {
    return "at most " + std::to_string(MaxPlayers) + " players in other programs";
  }
  PlayerOption player;
  player.name = name;
  player.command = value.substr(equals + 1);
  std::string error;
  const auto words = external::splitCommand(player.command, error);
  if (!words) {
    return "--player " + player.name + ": " + error;
  }
  player.words = *words;
  // Teams are numbered in the order of the command line, the first player getting FirstPlayerTeam
  // and the second one more. Changing the order of the --player options therefore changes the
  // numbers. The size must be taken before the player is added.
  player.team = FirstPlayerTeam + static_cast<int>(options.players.size());
  options.players.push_back(std::move(player));
  return std::nullopt;
}

// The players are read before the other options, which may name them.
std::optional<std::string> checkPlayer(const std::string& /*value*/, Options& /*options*/) {
  // The parser must know --player, for the help and so as not to refuse it, but readPlayers has
  // already stored the value. Reading it again here would fail as a name given twice.
  return std::nullopt;
}

// Looks through the raw arguments for both forms, `--player X` and `--player=X`. Matching the
// whole word or the word with its equals sign keeps --player-logs from being taken for it.
std::optional<std::string> readPlayers(const std::vector<std::string>& arguments,
                                       Options& options) {
  constexpr std::string_view Option = "--player";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A --player that is the last argument has no value; it is passed over here and left to the
    // parser.
    if (argument == Option && i + 1 < arguments.size()) {
      if (auto error = readPlayer(arguments[++i], options)) {
        return error;
      }
    } else if (argument.starts_with(std::string(Option) + "=")) {
      // Cuts off the name and its equals sign: `--player=a=./x` leaves `a=./x`.
      if (auto error = readPlayer(std::string_view(argument).substr(Option.size() + 1), options)) {
        return error;
      }
    }
  }
  return std::nullopt;
}

// One row of the table. A row has either a reader, for an option with a value, or a flag, for one
// without; makeParser looks at the flag first and ignores the reader when there is one.
struct OptionEntry {
  const char* name;
  // What the value is, as the help shows it; nullptr for an option without a value.
  const char* valueName;
  // The help text; a new line in it continues in the help's second column.
  const char* help;
  // Part of what defines a run, which a resumed run takes from its records.
  bool definesRun;
  // Null in the rows that set a flag.
  ValueReader read;
  // The member of Options that the option sets to true; nullptr in the rows that take a value.
  bool Options::*flag;
};

// Makes a reader that checks the range and then passes the number to `store`. Since `store` runs
// only for a number in range, the limits given in the table are what lets it cast to int without
// loss. The reader keeps copies of the limits and of `store`; the name is kept as a pointer, so it
// must be a literal or live as long.
ValueReader wholeNumber(const char* name, std::uint64_t low, std::uint64_t high,
                        const std::function<void(Options&, std::uint64_t)>& store) {
  return [=](const std::string& text, Options& options) -> std::optional<std::string> {
    std::uint64_t number = 0;
    if (auto error = numberInRange(name, text, low, high, number)) {
      return error;
    }
    store(options, number);
    return std::nullopt;
  };
}

// Refuses an empty name, because an empty string in Options stands for an option not given, and
// the later checks test for just that.
ValueReader fileName(const char* name, std::string Options::*file) {
  return [=](const std::string& text, Options& options) -> std::optional<std::string> {
    if (text.empty()) {
      return std::string(name) + " wants a file name";
    }
    options.*file = text;
    return std::nullopt;
  };
}

// Every option there is, in the order the help lists them: a new option is one more entry.
const std::vector<OptionEntry>& optionTable() {
  // Built once, on the first call. Entries must keep the order of OptionEntry's fields.
  static const std::vector<OptionEntry> Table{
      {"--teams", "1,2,...",
       "the teams that take part (default: every computer player);\n"
       "perfect is the player that plays from the tables",
       true, [](const std::string& text, Options& options) { return parseTeams(text, options); },
       nullptr},
      {"--gauntlet", "T", "team T meets each other team, instead of a round robin", true,
       [](const std::string& text, Options& options) {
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
      {"--threads", "N", "worker threads (default: one per core)", false,
       wholeNumber("--threads", 1, MaxThreads,
                   [](Options& options, std::uint64_t value) {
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
      {"--resume", "FILE", "continue the run whose records FILE holds, appending to it", false,
       fileName("--resume", &Options::resume), nullptr},
      {"--move-time", "S",
       "a player that takes longer than S seconds over one move is\n"
       "stuck: the run ends there, naming the game (default 10);\n"
       "a player in another program loses that game (a time forfeit)",
       false,
       wholeNumber("--move-time", 1, MaxMoveSeconds,
                   [](Options& options, std::uint64_t value) {
                     options.moveSeconds = static_cast<int>(value);
                   }),
       nullptr},
      {"--shard", "K/N",
       "play only the K-th of N equal slices of the run's matches, by\n"
       "match number; mill-arena merge puts the slices' records together",
       true,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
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
      {"--startup-time", "S",
       "such a player that is not ready S seconds after it starts\n"
       "loses its game (a time forfeit; default 10)",
       false,
       wholeNumber("--startup-time", 1, MaxMoveSeconds,
                   [](Options& options, std::uint64_t value) {
                     options.startupSeconds = static_cast<int>(value);
                   }),
       nullptr},
      {"--player-logs", "DIR",
       "keep each such player's standard error, and the lines\n"
       "exchanged before each game it lost, in DIR/NAME.log",
       false,
       [](const std::string& text, Options& options) -> std::optional<std::string> {
         std::error_code error;
         // The folder must exist already; it is not made here. With the error code, a path that
         // cannot be looked up counts as no directory instead of throwing.
         if (text.empty() || !std::filesystem::is_directory(text, error)) {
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
         // Kept as an optional, so that checkCombination can tell an order that was asked for from
         // the default, which parseOptions fills in later.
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

constexpr const char* Description =
    "Plays many matches between the computer players without a screen and reports who is\n"
    "stronger. A match is two games with the sides exchanged.";
constexpr const char* Footer =
    "Ctrl-C plays no new matches and reports those that finished; a second Ctrl-C drops\n"
    "the matches still being played. Bad options exit with status 2 before any game.\n"
    "\n"
    "mill-arena merge FILES... [--records OUT] [--pgn OUT] [--json OUT]\n"
    "  checks that the records FILES of a run's shards make the whole run and writes its\n"
    "  records, PGN and summaries as the run played in one piece would have.";
constexpr std::size_t HelpColumn = 20;

// The parser of the command line, reading into `options`.
std::unique_ptr<CLI::App> makeParser(Options& options) {
  // The parser's callbacks and flags refer to `options`, which must therefore outlive the parser.
  auto app = std::make_unique<CLI::App>(Description, "mill-arena");
  app->footer(Footer);
  app->set_help_flag("-h,--help", "show this text");
  app->get_formatter()->column_width(HelpColumn);
  app->get_formatter()->label("OPTIONS", "options");
  app->get_formatter()->label("Options", "Options");
  for (const OptionEntry& entry : optionTable()) {
    if (entry.flag != nullptr) {
      // Without this CLI11 would take `--self=false`; now it raises the error that parseProblem
      // words as an option that takes no value.
      app->add_flag(entry.name, options.*entry.flag, entry.help)->disable_flag_override();
      continue;
    }
    const ValueReader read = entry.read;
    // A reader's message travels as a ValidationError through the parser to parseOptions, where
    // parseProblem passes it on unchanged. An option given twice keeps its last value, so `--seed
    // 1 --seed 2` runs with 2; --player may be repeated and keeps them all.
    app->add_option_function<std::string>(
           entry.name,
           [read, &options](const std::string& value) {
             if (auto error = read(value, options)) {
               throw CLI::ValidationError(*error);
             }
           },
           entry.help)
        ->type_name(entry.valueName)
        ->multi_option_policy(std::string_view(entry.name) == "--player"
                                  ? CLI::MultiOptionPolicy::TakeAll
                                  : CLI::MultiOptionPolicy::TakeLast);
  }
  return app;
}

// The parser's own messages in the words of the rest of the program.
std::string parseProblem(const CLI::ParseError& error, const CLI::App& app) {
  const std::string message = error.what();
  const std::vector<std::string> extras = app.remaining();
  // These are arguments the parser did not recognise; the first is reported, without its value, so
  // `--foo=3` is named as --foo.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty()) {
    const std::string& extra = extras.front();
    if (extra.starts_with("-")) {
      return "unknown option '" + extra.substr(0, extra.find('=')) +
             "' (mill-arena --help lists them)";
    }
    return "unexpected argument '" + extra + "' (mill-arena --help lists options)";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // The name is what stands before the first colon or blank of the message. This and the two
    // searches below depend on CLI11's wording; if that changes, the library's own message is
    // returned at the end.
    const std::string name = message.substr(0, message.find_first_of(": "));
    if (message.find("flag override") != std::string::npos) {
      return "--" + name + " takes no value";
    }
    if (message.find("missing") != std::string::npos) {
      return name + " wants a value";
    }
  }
  return message;
}

// The files a run writes: the records (or the records being resumed), the PGN, the summary,
// the report and the files those two are written to first. No two may be the same file.
std::optional<std::string> checkOutputs(const Options& options) {
  // A resumed run appends to the file it resumes, so that file takes the place of the records in
  // the comparison.
  const std::string& records = options.resume.empty() ? options.records : options.resume;
  // The partial files count as outputs too: a --pgn that names the JSON summary's partial file
  // would be written over by it.
  const std::string jsonPartial = options.json.empty() ? "" : options.json + PartialSuffix;
  const std::string htmlPartial = options.html.empty() ? "" : options.html + PartialSuffix;
  const std::string* outputs[] = {&records,     &options.pgn,  &options.json,
                                  &jsonPartial, &options.html, &htmlPartial};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      // Options not given are empty and skipped first, as sameFile would call two empty names the
      // same.
      if (!outputs[i]->empty() && !outputs[j]->empty() && sameFile(*outputs[i], *outputs[j])) {
        return "two outputs name the same file '" + *outputs[i] + "'";
      }
    }
  }
  return std::nullopt;
}

// Runs after the parser, as it needs the finished options and the parser's count of what was
// given. The order matters: --resume is settled first, since its teams and openings are not on the
// command line, and --bench and --signature leave before the checks of an ordinary run.
std::optional<std::string> checkCombination(const Options& options, const CLI::App& app) {
  // --player is not marked as defining the run in the table, so the loop below would let it
  // through.
  if (!options.resume.empty() && !options.players.empty()) {
    return std::string("--resume cannot continue a run with players in other programs");
  }
  if (!options.resume.empty()) {
    for (const OptionEntry& entry : optionTable()) {
      // Asks whether the option was given at all, not whether its value differs from the default:
      // `--matches 100` is refused here too.
      if (entry.definesRun && app.count(entry.name) > 0) {
        return "--resume continues the run its records file describes, and that file takes "
               "the place of --records; leave out " +
               std::string(entry.name);
      }
    }
    return checkOutputs(options);
  }
  if (options.bench || options.signature) {
    return std::nullopt;
  }
  if (auto error = checkOutputs(options)) {
    return error;
  }
  // 0 means that --random-openings was not given, as the least it accepts is 1.
  if (!options.openingsFile.empty() && options.randomOpenings > 0) {
    return "--openings and --random-openings both choose the openings; leave out one";
  }
  if (options.openingsOrder && options.openingsFile.empty()) {
    return "--openings-order orders the lines of --openings FILE, which is missing";
  }
  // The teams after defaults, so the checks also cover a command line without --teams.
  const std::vector<int> teams = runTeams(options);
  if (options.sprt) {
    if (options.shard) {
      return "--sprt decides on the matches in order, which shards cannot; leave out --shard";
    }
    if (options.self) {
      return "--sprt compares two teams; leave out --self";
    }
    // A gauntlet may have more teams, as each opponent gets a test of its own; otherwise exactly
    // two must remain. With the default teams this usually asks the user to name them.
    if (options.gauntlet == 0 && teams.size() != 2) {
      return "--sprt compares two teams: name them with --teams A,B, or test one team against "
             "each other team with --gauntlet";
    }
  }
  return checkTeams(teams, options.gauntlet, options.self);
}

}  // namespace

std::string usageText() {
  // The parser needs something to read into; no arguments are parsed, so it stays at its defaults.
  Options options;
  return makeParser(options)->help();
}

std::vector<int> computerTeams() {
  std::vector<int> teams;
  for (int team = FirstTeam; team <= LastTeam; ++team) {
    // Leaves out the keyboard player and numbers for which the roster has no player.
    if (team != KeyboardTeam && rosterPlayer(team) != nullptr) {
      teams.push_back(team);
    }
  }
  return teams;
}

// An explicit --teams is the whole list: a --player it does not name is left out. Without it, the
// players in other programs come after the built-in ones, in the order they were given.
std::vector<int> runTeams(const Options& options) {
  if (!options.teams.empty()) {
    return options.teams;
  }
  std::vector<int> teams = computerTeams();
  for (const PlayerOption& player : options.players) {
    teams.push_back(player.team);
  }
  return teams;
}

// Gives `1,3,5` for three teams and an empty text for none.
std::string teamListText(const std::vector<int>& teams) {
  std::string text;
  for (const int team : teams) {
    if (!text.empty()) {
      text += ',';
    }
    text += std::to_string(team);
  }
  return text;
}

bool sameFile(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  // Resolves links and relative parts as far as the path exists, so outputs that are not yet made
  // can be compared: `a.pgn` and `./a.pgn` come out equal. If the lookup fails, the name is only
  // tidied as text.
  const auto normal = [](const std::string& name) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(name, error), error);
    return error ? fs::path(name).lexically_normal() : path;
  };
  std::error_code error;
  // The last test finds one existing file under two names, such as a hard link. With the error
  // code it gives false instead of throwing when the files are not there.
  return first == second || normal(first) == normal(second) || fs::equivalent(first, second, error);
}

// Takes the list from runTeams or from elsewhere, so it repeats the test for duplicates that
// parseTeams makes.
std::optional<std::string> checkTeams(const std::vector<int>& teams, int gauntlet, bool self) {
  if (teams.empty()) {
    return "no teams take part";
  }
  for (auto team = teams.begin(); team != teams.end(); ++team) {
    if (std::find(team + 1, teams.end(), *team) != teams.end()) {
      return "team " + std::to_string(*team) + " appears twice among the teams";
    }
  }
  if (gauntlet != 0) {
    // With gauntlet 3, the teams 3 and 5 leave one opponent and pass; team 3 alone leaves none and
    // passes only with --self.
    const auto others =
        std::count_if(teams.begin(), teams.end(), [&](int team) { return team != gauntlet; });
    if (others == 0 && !self) {
      return "--gauntlet " + std::to_string(gauntlet) +
             " needs another team to meet (or --self to meet itself)";
    }
    return std::nullopt;
  }
  if (teams.size() < 2 && !self) {
    return "a round robin needs two teams (or --self for a team against itself); teams: " +
           (teams.empty() ? std::string("none") : std::to_string(teams.front()));
  }
  return std::nullopt;
}

std::optional<std::string> parseOptions(const std::vector<std::string>& arguments,
                                        Options& options) {
  // Comes before the parser, so a bad --player is reported even when --help is given too.
  if (auto error = readPlayers(arguments, options)) {
    return error;
  }
  const std::unique_ptr<CLI::App> app = makeParser(options);
  // The parser's arguments in reverse order; "--name=" is an empty value, not a request to
  // take the next argument as one.
  std::vector<std::string> words;
  for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
    if (argument->starts_with("--") && argument->ends_with("=")) {
      // The parser takes words from the back, so the empty value goes in before its name: `--pgn=`
      // adds an empty word and then `--pgn`, and the reader for file names refuses the empty
      // value.
      words.emplace_back();
      words.push_back(argument->substr(0, argument->size() - 1));
    } else {
      words.push_back(*argument);
    }
  }
  // CLI11's CallForHelp is itself a ParseError, so its handler must stand first, or --help would
  // be reported as a mistake.
  try {
    app->parse(words);
  } catch (const CLI::CallForHelp&) {
    // The checks below are skipped, so the caller must look at `help` before using the other
    // options.
    options.help = true;
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    return parseProblem(error, *app);
  }
  if (auto error = checkCombination(options, *app)) {
    return error;
  }
  // A resumed run has its openings from its records, and --bench does not go through the steps
  // below, so options.openings keeps its defaults for both.
  if (!options.resume.empty() || options.bench) {
    return std::nullopt;
  }
  options.openings.randomPlacements = options.randomOpenings;
  options.openings.order = options.openingsOrder.value_or(OpeningOrder::File);
  if (!options.openingsFile.empty()) {
    // Read last, after the checks on the options themselves. The result holds either the openings
    // or the message telling why the file cannot be used.
    auto lines = readOpeningsFile(options.openingsFile);
    if (auto* problem = std::get_if<std::string>(&lines)) {
      return *problem;
    }
    options.openings.lines = std::move(std::get<std::vector<Opening>>(lines));
  }
  return std::nullopt;
}

}  // namespace mill::arena
