#include "arena/options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "arena/outputs.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

constexpr int MaxThreads = 1024;
constexpr int MaxMoveSeconds = 24 * 60 * 60;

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

std::optional<std::string> teamNumber(std::string_view option, std::string_view text, int& team) {
  const std::optional<std::uint64_t> number = parseNumber(text);
  if (!number || *number < FirstTeam || *number > LastTeam) {
    return badNumber(option, text, "team numbers from 1 to 7");
  }
  team = static_cast<int>(*number);
  if (team == KeyboardTeam) {
    return "team 7 is the keyboard player, which needs a person at the keys; the arena plays "
           "computer players only";
  }
  return std::nullopt;
}

std::optional<std::string> parseTeams(std::string_view text, std::vector<int>& teams) {
  teams.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma - start);
    int team = 0;
    if (auto error = teamNumber("--teams", item, team)) {
      return error;
    }
    if (std::find(teams.begin(), teams.end(), team) != teams.end()) {
      return "--teams names team " + std::to_string(team) + " twice";
    }
    teams.push_back(team);
    if (comma == std::string_view::npos) {
      return std::nullopt;
    }
    start = comma + 1;
  }
}

// An option and, for those that take one, its value.
struct Argument {
  std::string_view name;
  std::optional<std::string_view> value;
};

bool takesValue(std::string_view name) {
  static constexpr std::string_view WithValue[] = {
      "--teams",   "--gauntlet", "--matches", "--seed",   "--threads",
      "--records", "--pgn",      "--json",    "--resume", "--move-time",
  };
  return std::find(std::begin(WithValue), std::end(WithValue), name) != std::end(WithValue);
}

std::optional<std::string> applyOption(const Argument& argument, Options& options,
                                       std::vector<std::string_view>& given) {
  const std::string_view name = argument.name;
  const std::string_view value = argument.value.value_or("");
  given.push_back(name);
  std::uint64_t number = 0;
  if (name == "--help" || name == "-h") {
    options.help = true;
  } else if (name == "--self") {
    options.self = true;
  } else if (name == "--bench") {
    options.bench = true;
  } else if (name == "--teams") {
    return parseTeams(value, options.teams);
  } else if (name == "--gauntlet") {
    return teamNumber(name, value, options.gauntlet);
  } else if (name == "--matches") {
    if (auto error = numberInRange(name, value, 1, MaxMatches, number)) {
      return error;
    }
    options.matches = number;
  } else if (name == "--seed") {
    const std::optional<std::uint64_t> seed = parseNumber(value);
    if (!seed) {
      return badNumber(name, value, "a whole number from 0 to 18446744073709551615");
    }
    options.seed = seed;
  } else if (name == "--threads") {
    if (auto error = numberInRange(name, value, 1, MaxThreads, number)) {
      return error;
    }
    options.threads = static_cast<int>(number);
  } else if (name == "--move-time") {
    if (auto error = numberInRange(name, value, 1, MaxMoveSeconds, number)) {
      return error;
    }
    options.moveSeconds = static_cast<int>(number);
  } else if (name == "--records" || name == "--pgn" || name == "--json" || name == "--resume") {
    if (value.empty()) {
      return std::string(name) + " wants a file name";
    }
    std::string& file = name == "--records" ? options.records
                        : name == "--pgn"   ? options.pgn
                        : name == "--json"  ? options.json
                                            : options.resume;
    file = value;
  } else {
    given.pop_back();
    return "unknown option '" + std::string(name) + "' (mill-arena --help lists them)";
  }
  return std::nullopt;
}

// Whether two names lead to the same file, however they are spelt.
bool sameFile(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  const auto normal = [](const std::string& name) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(name, error), error);
    return error ? fs::path(name).lexically_normal() : path;
  };
  std::error_code error;
  return first == second || normal(first) == normal(second) || fs::equivalent(first, second, error);
}

// The files a run writes: the records (or the records being resumed), the PGN, the summary
// and the file the summary is written to first. No two of them may be the same file.
std::optional<std::string> checkOutputs(const Options& options) {
  const std::string& records = options.resume.empty() ? options.records : options.resume;
  const std::string jsonPartial = options.json.empty() ? "" : options.json + PartialSuffix;
  const std::string* outputs[] = {&records, &options.pgn, &options.json, &jsonPartial};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      if (!outputs[i]->empty() && !outputs[j]->empty() && sameFile(*outputs[i], *outputs[j])) {
        return "two outputs name the same file '" + *outputs[i] + "'";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> checkCombination(const Options& options,
                                            const std::vector<std::string_view>& given) {
  const auto wasGiven = [&](std::string_view name) {
    return std::find(given.begin(), given.end(), name) != given.end();
  };
  if (!options.resume.empty()) {
    for (const std::string_view fixed :
         {"--teams", "--gauntlet", "--matches", "--self", "--seed", "--records"}) {
      if (wasGiven(fixed)) {
        return "--resume continues the run its records file describes, and that file takes "
               "the place of --records; leave out " +
               std::string(fixed);
      }
    }
    return checkOutputs(options);
  }
  if (options.bench) {
    return std::nullopt;
  }
  if (auto error = checkOutputs(options)) {
    return error;
  }
  const std::vector<int> teams = options.teams.empty() ? computerTeams() : options.teams;
  return checkTeams(teams, options.gauntlet, options.self);
}

}  // namespace

const char* const UsageText =
    "Usage: mill-arena [options]\n"
    "\n"
    "Plays many matches between the computer players without a screen and reports who is\n"
    "stronger. A match is two games with the sides exchanged.\n"
    "\n"
    "  --teams 1,2,...   the teams that take part (default: every computer player)\n"
    "  --gauntlet T      team T meets each other team, instead of a round robin\n"
    "  --matches N       matches per pairing (default 100)\n"
    "  --self            each team also meets itself\n"
    "  --seed S          seed of the run (default: drawn from the clock and printed);\n"
    "                    the same seed gives the same games whatever the threads\n"
    "  --threads N       worker threads (default: one per core)\n"
    "  --records FILE    every game as one line of JSON, in match order\n"
    "  --pgn FILE        every game as a readable move list\n"
    "  --json FILE       the summary as JSON\n"
    "  --resume FILE     continue the run whose records FILE holds, appending to it\n"
    "  --move-time S     a player that takes longer than S seconds over one move is\n"
    "                    stuck: its game is stopped without a winner (default 10)\n"
    "  --bench           measure games per second on one thread and on all cores\n"
    "  --help            show this text\n"
    "\n"
    "Ctrl-C plays no new matches and reports those that finished; a second Ctrl-C drops\n"
    "the matches still being played. Bad options exit with status 2 before any game.\n";

std::vector<int> computerTeams() {
  std::vector<int> teams;
  for (int team = FirstTeam; team <= LastTeam; ++team) {
    if (team != KeyboardTeam && rosterPlayer(team) != nullptr) {
      teams.push_back(team);
    }
  }
  return teams;
}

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
  std::vector<std::string_view> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view text = arguments[i];
    if (text.substr(0, 1) != "-") {
      return "unexpected argument '" + std::string(text) + "' (mill-arena --help lists options)";
    }
    Argument argument{text, std::nullopt};
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      argument = {text.substr(0, equals), text.substr(equals + 1)};
    }
    if (takesValue(argument.name) && !argument.value) {
      if (i + 1 == arguments.size()) {
        return std::string(argument.name) + " wants a value";
      }
      argument.value = arguments[++i];
    } else if (!takesValue(argument.name) && argument.value &&
               (argument.name == "--self" || argument.name == "--bench" ||
                argument.name == "--help")) {
      return std::string(argument.name) + " takes no value";
    }
    if (auto error = applyOption(argument, options, given)) {
      return error;
    }
  }
  if (options.help) {
    return std::nullopt;
  }
  return checkCombination(options, given);
}

}  // namespace mill::arena
