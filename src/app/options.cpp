/*
 * Turns the command line into a ProgramOptions, or into one message saying why it cannot, and
 * writes the usage text. Both work from a single constexpr table: readOptions finds an argument's
 * row there and calls its function, which checks the value and stores it, while usage prints the
 * names and help of the same rows in order. Checks on one value sit in the rows, and checks
 * between two different options come after the loop or compare with what an earlier option stored.
 * Reading stops at the first problem.
 */
#include "app/options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "external/command.h"

namespace mill {

namespace {

// At this limit the pace is 3600 * 1000 = 3,600,000 milliseconds, which fits the int it is stored
// in.
constexpr double LongestPaceSeconds = 3600;
// The team keys a player in another program can have: the digits after the built-in teams.
constexpr int FirstPlayerKey = 8;
constexpr int LastPlayerKey = 9;
// Bounds both --move-time and --time-margin; their messages spell the number out as 86400, so they
// must change with it.
constexpr int MaxMoveSeconds = 24 * 60 * 60;
constexpr double MillisecondsPerSecond = 1000;

using Problem = std::optional<std::string>;

// Texts put together in one string; as one expression of `+` they trip a false warning of
// GCC 12 about overlapping copies.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text += part;
  }
  return text;
}

// One option: its name, the name of its value (empty for none), its help, and what it does
// with its value.
struct Option {
  std::string_view name;
  std::string_view value;
  std::string_view help;
  // A plain function pointer: the lambdas in the table capture nothing and so convert to it, which
  // lets the table be constexpr. An empty result means the value was stored, a text is the message
  // for the user.
  Problem (*apply)(ProgramOptions& options, std::string_view value);
};

// Automatic stands for "not chosen yet", so only a second, different choice is a conflict, in
// whichever order the two options come.
Problem chooseFrontEnd(ProgramOptions& options, FrontEndChoice choice) {
  if (options.frontEnd != FrontEndChoice::Automatic && options.frontEnd != choice) {
    return "--window and --terminal cannot be used together";
  }
  options.frontEnd = choice;
  return std::nullopt;
}

Problem addPlayer(ProgramOptions& options, std::string_view value) {
  // Without an '=' this is npos and the key below becomes the whole value; the test that follows
  // refuses that case before anything uses equals + 1.
  const std::size_t equals = value.find('=');
  const std::string_view key = value.substr(0, equals);
  // The size is tested before key[0] is read, so an empty key, as in "=prog", is refused without
  // touching a character. "10=prog" fails on its size, "7=prog" on the range.
  if (equals == std::string_view::npos || key.size() != 1 || key[0] < '0' + FirstPlayerKey ||
      key[0] > '0' + LastPlayerKey) {
    return join({"--player wants K=COMMAND with K 8 or 9, not '", value, "'"});
  }
  ProgramOptions::Player player;
  player.key = key[0] - '0';
  // readOptions lets --player be repeated, so a key used twice has to be caught here.
  for (const ProgramOptions::Player& earlier : options.players) {
    if (earlier.key == player.key) {
      return join({"--player names team ", key, " twice"});
    }
  }
  // Only the first '=' separates: "8=./bot --depth=3" gives key 8 and the command "./bot
  // --depth=3".
  player.command = value.substr(equals + 1);
  std::string error;
  const auto words = external::splitCommand(player.command, error);
  if (!words) {
    return join({"--player ", key, ": ", error});
  }
  player.words = *words;
  options.players.push_back(std::move(player));
  return std::nullopt;
}

Problem choosePanel(ProgramOptions& options, bool shown) {
  // The optional keeps "not said" apart from a plain no, so a conflict is seen only when the other
  // option was really given.
  if (options.panel && *options.panel != shown) {
    return "--panel and --no-panel cannot be used together";
  }
  options.panel = shown;
  return std::nullopt;
}

// The options in the order the usage lists them. --window and --terminal have help of their
// own in a build without the window.
constexpr std::array Options{
    Option{"--window", "", "play in a window, or fail when none can be opened",
           [](ProgramOptions& o, std::string_view) {
             return chooseFrontEnd(o, FrontEndChoice::Window);
           }},
    Option{"--terminal", "", "play in this terminal",
           [](ProgramOptions& o, std::string_view) {
             return chooseFrontEnd(o, FrontEndChoice::Terminal);
           }},
    Option{"--panel", "", "show the teams, the moves and the last move beside\nthe board",
           [](ProgramOptions& o, std::string_view) { return choosePanel(o, true); }},
    Option{"--no-panel", "", "show no panel (the default, except with --replay)",
           [](ProgramOptions& o, std::string_view) { return choosePanel(o, false); }},
    Option{"--auto", "SECONDS",
           "press the key for the people watching: computer moves\n"
           "follow each other every SECONDS (a person's moves\n"
           "still wait for the person)",
           [](ProgramOptions& o, std::string_view value) -> Problem {
             double seconds = -1;
             const auto [end, error] =
                 std::from_chars(value.data(), value.data() + value.size(), seconds);
             // Comparing end with the end of the value refuses trailing text such as "2s". The
             // negated comparison also refuses "nan", which from_chars accepts and for which every
             // ordering test is false; "inf" fails on the upper limit.
             if (error != std::errc{} || end != value.data() + value.size() || !(seconds >= 0) ||
                 seconds > LongestPaceSeconds) {
               return join(
                   {"--auto takes the seconds between moves, from 0 to 3600, not '", value, "'"});
             }
             // Rounded to the nearest millisecond: 0.25 becomes 250, and 0.0004 becomes 0.
             o.autoMilliseconds = static_cast<int>(std::lround(seconds * MillisecondsPerSecond));
             return std::nullopt;
           }},
    Option{"--replay", "FILE", "show the games of a records file of mill-arena, keys below",
           [](ProgramOptions& o, std::string_view value) -> Problem {
             o.replay = std::string(value);
             return std::nullopt;
           }},
    Option{"--game", "N", "start the replay at the file's game N (default 1)",
           [](ProgramOptions& o, std::string_view value) -> Problem {
             std::size_t number = 0;
             const auto [end, error] =
                 std::from_chars(value.data(), value.data() + value.size(), number);
             // Reading into an unsigned type makes from_chars refuse a minus sign, and a number
             // too large for size_t comes back as an error. Zero is refused because games count
             // from 1.
             if (error != std::errc{} || end != value.data() + value.size() || number == 0) {
               return join({"--game takes the number of a game, from 1, not '", value, "'"});
             }
             o.game = number;
             return std::nullopt;
           }},
    Option{"--player", "K=COMMAND",
           "seat the player that COMMAND runs (docs/protocol.md)\n"
           "under the team key K, 8 or 9; COMMAND is split into\n"
           "words at blanks (quotes keep blanks in a word) and run\n"
           "without a shell",
           addPlayer},
    Option{"--move-time", "S",
           "such a player loses a game when it takes longer than S\n"
           "seconds over a move (default 10; 0.05 allowed)",
           [](ProgramOptions& o, std::string_view value) -> Problem {
             const auto time = parseSeconds(value, MaxMoveSeconds);
             if (!time) {
               return join(
                   {"--move-time wants seconds from 0.001 to 86400 (up to three "
                    "decimals), not '",
                    value, "'"});
             }
             o.moveTime = *time;
             return std::nullopt;
           }},
    Option{"--tc", "TIME+INC",
           "a clock for each side: TIME seconds a game and INC more\n"
           "after each move (10+0.1), or MOVES/TIME+INC; such a\n"
           "player whose clock runs out loses on time",
           [](ProgramOptions& o, std::string_view value) -> Problem {
             std::string error;
             o.timeControl = parseTimeControl(value, error);
             if (!o.timeControl) {
               return error;
             }
             return std::nullopt;
           }},
    Option{"--time-margin", "S",
           "how far past its clock such a player may answer\n"
           "(default 0.05)",
           [](ProgramOptions& o, std::string_view value) -> Problem {
             // The exact text "0" is answered here, and every other spelling goes to the reader
             // that --move-time uses too.
             const auto margin = value == "0" ? std::optional(std::chrono::milliseconds(0))
                                              : parseSeconds(value, MaxMoveSeconds);
             if (!margin) {
               return join({"--time-margin wants seconds from 0 to 86400, not '", value, "'"});
             }
             o.timeMargin = *margin;
             return std::nullopt;
           }},
    Option{"--player-logs", "DIR",
           "keep each such player's standard error, and the lines\n"
           "exchanged before each game it lost, in DIR/playerK.log\n"
           "(DIR is made when it is not there)",
           [](ProgramOptions& o, std::string_view value) -> Problem {
             std::error_code error;
             // The overloads taking an error_code report a failure there instead of throwing. A
             // path that does not exist passes; an empty one needs its own test, since it does not
             // exist either.
             if (value.empty() || (std::filesystem::exists(value, error) &&
                                   !std::filesystem::is_directory(value, error))) {
               return join({"--player-logs wants a directory, and '", value, "' is none"});
             }
             o.playerLogs = std::string(value);
             return std::nullopt;
           }},
    Option{"--help", "", "show this text",
           [](ProgramOptions& o, std::string_view) -> Problem {
             o.help = true;
             return std::nullopt;
           }},
};

// Names must match in full, so an abbreviation is unknown. The pointer stays valid, as it points
// into the static table.
const Option* findOption(std::string_view name) {
  for (const Option& option : Options) {
    if (option.name == name) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

std::variant<ProgramOptions, std::string> readOptions(const std::vector<std::string_view>& args) {
  ProgramOptions options;
  std::vector<std::string_view> given;
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string_view name = args[k];
    std::optional<std::string_view> value;
    // Splits "--name=value" at the first '=', so "--player=8=./bot" leaves "8=./bot" as the value.
    // The value must be cut out before name is shortened, because equals is a position in the full
    // argument.
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const Option* option = findOption(name);
    if (option == nullptr) {
      return join({"unknown option '", args[k], "'"});
    }
    // The optional tells "--help=" from "--help": the first has a value, though an empty one, and
    // is refused.
    if (option->value.empty() && value) {
      return join({name, " takes no value"});
    }
    if (!option->value.empty() && !value) {
      if (k + 1 == args.size()) {
        return join({name, " needs ", option->value});
      }
      // Takes the next argument whatever it looks like and steps over it: in "--replay --panel"
      // the file is named "--panel".
      value = args[++k];
    }
    if (name != "--player" && std::find(given.begin(), given.end(), name) != given.end()) {
      return join({name, " is given twice"});
    }
    given.push_back(name);
    if (Problem problem = option->apply(options, value.value_or(""))) {
      return *problem;
    }
    // Leaves before the remaining arguments are read and before the checks below, so "--help
    // --nonsense" still gets the help, while "--nonsense --help" is an error.
    if (options.help) {
      return options;
    }
  }
  // Checked once everything is read, so --game may come before its --replay.
  if (options.game && !options.replay) {
    return "--game chooses a game of --replay FILE";
  }
  if (!options.players.empty() && options.replay) {
    return "--player plays games, --replay shows recorded ones: leave out one of them";
  }
  return options;
}

std::string usage(const Roster& roster, bool windowBuilt) {
  std::string text =
      "Usage: mill [--window | --terminal] [--panel | --no-panel] [--auto SECONDS]\n"
      "            [--player K=COMMAND ...] [--move-time S] [--tc TIME+INC]\n"
      "            [--time-margin S] [--player-logs DIR]\n"
      "       mill --replay FILE [--game N] [--window | --terminal] [--no-panel]\n"
      "            [--auto SECONDS]\n"
      "       mill --help\n"
      "\n"
      "Plays matches of the reduced Mill between the built-in players, or shows the\n"
      "games that mill-arena recorded.\n"
      "\n";
  text += windowBuilt
              ? "Without an option it plays in a window where a display can be opened, and in\n"
                "this terminal elsewhere.\n"
              : "It plays in this terminal: this build has no window (SDL2 was not installed\n"
                "when it was built).\n";
  text += "The first and the second player are chosen by their keys:\n\n";
  for (const RosterEntry& entry : roster.entries()) {
    std::string line = "  ";
    line += std::to_string(entry.team);
    line += "  ";
    line += entry.name;
    if (entry.team == KeyboardTeam) {
      // Pads to column 16, or by one blank when the name already reaches it, so the name and the
      // explanation never touch.
      line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
      line += "a person: the arrow keys move the cursor, Enter chooses";
    }
    text += line + "\n";
  }
  text += "\n";
  constexpr std::size_t HelpColumn = 20;
  for (const Option& option : Options) {
    std::string line = "  ";
    line += option.name;
    if (!option.value.empty()) {
      line += join({" ", option.value});
    }
    std::string_view help = option.help;
    if (!windowBuilt && option.name == "--window") {
      help = "play in a window: fails in this build";
    } else if (!windowBuilt && option.name == "--terminal") {
      help = "play in this terminal (the default)";
    }
    // An option too long for its column has its help on the lines below.
    if (line.size() + 2 > HelpColumn) {
      text += line + "\n";
      line.clear();
    }
    // Fills up to the help column, or makes a blank margin if the line was just emptied. "--auto
    // SECONDS" takes 16 characters with its indent and keeps its help beside it; "--player
    // K=COMMAND" takes 20, leaving no room for the two-blank gap.
    line.resize(HelpColumn, ' ');
    // Each pass prints one line of the help. For the last piece find gives npos, which min turns
    // into the size, so start becomes size + 1 and the loop ends.
    for (std::size_t start = 0; start <= help.size();) {
      const std::size_t end = std::min(help.find('\n', start), help.size());
      // The first piece follows the option's name already in line; later ones start from a fresh
      // margin.
      if (start > 0) {
        line.assign(HelpColumn, ' ');
      }
      line += help.substr(start, end - start);
      text += line + "\n";
      start = end + 1;
    }
  }
  text +=
      "\n"
      "In a replay: Right or Space one move on, Left one back, Home and End the start\n"
      "and the end of the game, PageUp and PageDown the previous and the next game, a\n"
      "number and Enter that game, Esc to leave.\n";
  return text;
}

}  // namespace mill
