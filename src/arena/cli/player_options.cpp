/*
 * Builds the list of players in other programs from the command line and an optional players file.
 * readPlayers first sorts the arguments by option, then creates players from the file and from
 * --player, and last applies the options that change a player already there. Both sources go
 * through addPlayer, addSetting and addVariable, so the same rules hold for a file and for the
 * command line. The state they share is options.players, where a player's position fixes its team.
 * Each step returns nullopt or a message, and the first message ends the reading, with the players
 * added so far still in the list.
 */
#include "arena/cli/player_options.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "external/command.h"
#include "external/protocol.h"
#include "host/roster.h"
#include "io/input_file.h"
#include "io/message_text.h"
#include "records/json.h"

namespace mill::arena {

namespace {

// A player's name: a letter, then letters, digits, '-' and '_'.
constexpr std::size_t MaxPlayerName = 32;
// A players file holds a few dozen players at most; more than this is no players file.
constexpr std::size_t MaxPlayersFileBytes = 1 << 20;

// Serves player names and setting names, each with its own longest length. The letters are
// compared as ASCII ranges, so the locale has no say in what is valid.
bool validName(std::string_view name, std::size_t longest) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The test for an empty name must come first, as front() needs a character.
  if (name.empty() || name.size() > longest || !letter(name.front())) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// An environment variable's name: letters, digits and '_', not starting with a digit.
bool validVariable(std::string_view name) {
  return !name.empty() && (name.front() < '0' || name.front() > '9') &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_';
         });
}

// Adds a player named `name` with its command's words; the one message when it cannot be.
std::optional<std::string> addPlayer(std::string_view name, std::string command,
                                     std::vector<std::string> words, Options& options,
                                     const std::string& where) {
  // readPlayer has checked the name already, but a name from a players file is checked here for
  // the first time.
  if (!validName(name, MaxPlayerName)) {
    return where +
           " wants NAME=COMMAND, NAME a letter and then letters, digits, '-' or '_' "
           "(at most " +
           std::to_string(MaxPlayerName) + "), not " + io::quotedText(name);
  }
  // A name has to point to one player, so the names of the built-in ones are taken.
  if (builtInRoster().find(name) != nullptr || name == PerfectName) {
    return where + " " + std::string(name) + ": that is the name of a built-in player";
  }
  // The list holds the file's players and those of --player together, so a name used once in each
  // is refused as well.
  for (const PlayerOption& player : options.players) {
    if (player.name == name) {
      return where + " names '" + std::string(name) + "' twice";
    }
  }
  if (options.players.size() >= MaxPlayers) {
    return "at most " + std::to_string(MaxPlayers) + " players in other programs";
  }
  PlayerOption player;
  player.name = name;
  player.command = std::move(command);
  player.words = std::move(words);
  // Taken from the size before the player is added: the first gets FirstPlayerTeam, the third
  // FirstPlayerTeam + 2. playersOfRun numbers the players of a run line the same way, so the order
  // here must not change afterwards.
  player.team = FirstPlayerTeam + static_cast<int>(options.players.size());
  options.players.push_back(std::move(player));
  return std::nullopt;
}

// Reads one --player value into options.players.
std::optional<std::string> readPlayer(std::string_view value, Options& options) {
  // The first '=' ends the name, so the command may hold others: "fox=./fox --depth=8" gives the
  // name "fox" and the command "./fox --depth=8". With no '=' the name is the whole value, and the
  // test for npos below refuses it.
  const std::size_t equals = value.find('=');
  const std::string_view name = value.substr(0, equals);
  if (equals == std::string_view::npos || !validName(name, MaxPlayerName)) {
    return "--player wants NAME=COMMAND, NAME a letter and then letters, digits, '-' or '_' "
           "(at most " +
           std::to_string(MaxPlayerName) + "), not " + io::quotedText(value);
  }
  std::string error;
  const std::string command(value.substr(equals + 1));
  const auto words = external::splitCommand(command, error);
  if (!words) {
    return "--player " + std::string(name) + ": " + error;
  }
  return addPlayer(name, command, words.value_or(std::vector<std::string>{}), options, "--player");
}

// The pointer leads into the vector and holds only until a player is added; readPlayers adds them
// all before it reads the options that use this.
PlayerOption* findPlayer(std::string_view name, Options& options) {
  for (PlayerOption& player : options.players) {
    if (player.name == name) {
      return &player;
    }
  }
  return nullptr;
}

// The player before ':' or '=' in a value of `option`, and what follows it.
std::optional<std::string> splitAtPlayer(std::string_view option, std::string_view value,
                                         char separator, Options& options, PlayerOption*& player,
                                         std::string_view& rest) {
  // Only the first separator counts: "fox:depth=8" split at ':' gives the player fox and the rest
  // "depth=8". The rest is a view into the value and must not outlive it.
  const std::size_t at = value.find(separator);
  if (at == std::string_view::npos) {
    return std::string(option) + " wants " + (separator == ':' ? "NAME:KEY=VALUE" : "NAME=VALUE") +
           ", not " + io::quotedText(value);
  }
  player = findPlayer(value.substr(0, at), options);
  if (player == nullptr) {
    return std::string(option) + ": " + io::quotedText(value.substr(0, at)) +
           " is no --player of this run";
  }
  rest = value.substr(at + 1);
  return std::nullopt;
}

std::optional<std::string> addSetting(PlayerOption& player, std::string_view key, std::string value,
                                      const std::string& where) {
  if (!validName(key, external::MaxSettingName)) {
    return where + ": a setting's name is a letter and then letters, digits, '-' or '_', not " +
           io::quotedText(key);
  }
  // Blanks and line breaks are refused, and so is an empty value: a setting's value has to stay a
  // single word.
  if (value.empty() || value.find_first_of(" \t\r\n") != std::string::npos) {
    return where + ": the value of " + std::string(key) + " is one word, not " +
           io::quotedText(value);
  }
  // A setting given again replaces the earlier value and keeps its place in the order. This is how
  // --player-set overrides what the players file says.
  for (auto& [name, kept] : player.settings) {
    if (name == key) {
      kept = std::move(value);
      return std::nullopt;
    }
  }
  player.settings.emplace_back(key, std::move(value));
  return std::nullopt;
}

std::optional<std::string> addVariable(PlayerOption& player, std::string_view name,
                                       std::string_view value, const std::string& where) {
  if (!validVariable(name)) {
    return where + ": an environment variable's name is letters, digits and '_', not " +
           io::quotedText(name);
  }
  // The system ends an environment string at the first NUL, so the rest of such a value would be
  // lost.
  if (value.find('\0') != std::string_view::npos) {
    return where + ": the value of " + std::string(name) + " holds a NUL byte";
  }
  // Kept in the NAME=VALUE form of a process environment. The value may be empty or hold '='
  // itself.
  player.environment.push_back(std::string(name) + "=" + std::string(value));
  return std::nullopt;
}

// --player-set NAME:KEY=VALUE, --player-env NAME:VAR=VALUE, --player-dir NAME=DIR.
std::optional<std::string> readPlayerDetail(std::string_view option, std::string_view value,
                                            Options& options) {
  PlayerOption* player = nullptr;
  std::string_view rest;
  // --player-dir has no key, so its '=' ends the player's name. The others need ':' there, because
  // their '=' stands between the key and the value.
  const char separator = option == "--player-dir" ? '=' : ':';
  if (auto error = splitAtPlayer(option, value, separator, options, player, rest)) {
    return error;
  }
  // splitAtPlayer returned no message, so the player was found and the pointer is not null.
  const std::string where = std::string(option) + " " + player->name;
  if (option == "--player-dir") {
    if (rest.empty()) {
      return where + " wants a folder";
    }
    // Kept as typed, unlike a folder in a players file, which is joined to the folder of that
    // file.
    player->directory = rest;
    return std::nullopt;
  }
  const std::size_t equals = rest.find('=');
  if (equals == std::string_view::npos) {
    return std::string(option) + " wants NAME:KEY=VALUE, not " + io::quotedText(value);
  }
  if (option == "--player-set") {
    // Split at the first '=' of the rest: "depth=8" gives the key "depth" and the value "8".
    return addSetting(*player, rest.substr(0, equals), std::string(rest.substr(equals + 1)), where);
  }
  return addVariable(*player, rest.substr(0, equals), rest.substr(equals + 1), where);
}

// A setting's or a variable's value as a file may give it: text, a whole number or a flag.
std::optional<std::string> scalarText(const Json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_boolean()) {
    return value.get<bool>() ? "true" : "false";
  }
  // Whole numbers become their decimal digits, 8 giving "8". Numbers with a fraction, lists,
  // tables and null fall through to nullopt, and the caller words the message.
  if (value.is_number_integer()) {
    return value.dump();
  }
  return std::nullopt;
}

// Adds one player of the file and then fills in its details. The number counts from 1 and places
// the message until the name is known; from then on the message carries both.
std::optional<std::string> readFilePlayer(const Json& entry, std::size_t number,
                                          const std::filesystem::path& folder,
                                          const std::string& file, Options& options) {
  std::string where = "--players " + file + ": player " + std::to_string(number);
  if (!entry.is_object()) {
    return where + " is not a table";
  }
  const auto name = entry.find("name");
  if (name == entry.end() || !name->is_string()) {
    return where + " has no name";
  }
  where += " (" + io::escapedText(name->get<std::string>()) + ")";
  // An unknown key is refused rather than skipped, so that a slip such as "setting" for "settings"
  // does not quietly run the player without them.
  for (const auto& [key, value] : entry.items()) {
    static constexpr std::array Known{"name", "command", "folder", "environment", "settings", "tc"};
    if (std::find(Known.begin(), Known.end(), key) == Known.end()) {
      return where + ": " + io::quotedText(key) +
             " is none of name, command, folder, environment, settings, tc";
    }
  }
  const auto command = entry.find("command");
  std::vector<std::string> words;
  std::string commandText;
  // Text is split into words by splitCommand, while a list is taken word by word as it stands,
  // with its text made by joining: ["./fox", "-q"] gives "./fox -q". An empty list, or one with
  // anything but text in it, ends in the message below.
  if (command != entry.end() && command->is_string()) {
    commandText = command->get<std::string>();
    std::string error;
    auto split = external::splitCommand(commandText, error);
    if (!split) {
      return where + ": " + error;
    }
    words = std::move(*split);
  } else if (command != entry.end() && command->is_array() && !command->empty() &&
             std::all_of(command->begin(), command->end(),
                         [](const Json& word) { return word.is_string(); })) {
    for (const Json& word : *command) {
      words.push_back(word.get<std::string>());
      commandText += (commandText.empty() ? "" : " ") + words.back();
    }
  } else {
    return where + ": 'command' wants the command as text or as a list of its words";
  }
  if (auto error = addPlayer(name->get<std::string>(), commandText, std::move(words), options,
                             "--players " + file + ":")) {
    return error;
  }
  // addPlayer has just put this player last. The reference stays good because nothing is added to
  // the list before this function returns.
  PlayerOption& player = options.players.back();
  // For a file "bots/players.toml", the folder "../fox" becomes "bots/../fox" and then "fox". An
  // absolute folder replaces the file's folder altogether.
  if (const auto dir = entry.find("folder"); dir != entry.end()) {
    if (!dir->is_string() || dir->get<std::string>().empty()) {
      return where + ": 'folder' wants a folder";
    }
    // A folder is where the file says, wherever the run is started.
    player.directory = (folder / dir->get<std::string>()).lexically_normal().string();
  }
  if (const auto environment = entry.find("environment"); environment != entry.end()) {
    if (!environment->is_object()) {
      return where + ": 'environment' wants a table of variables";
    }
    for (const auto& [variable, value] : environment->items()) {
      const auto text = scalarText(value);
      if (!text) {
        return where + ": the variable " + variable + " wants text or a number";
      }
      if (auto error = addVariable(player, variable, *text, where)) {
        return error;
      }
    }
  }
  if (const auto settings = entry.find("settings"); settings != entry.end()) {
    if (!settings->is_object()) {
      return where + ": 'settings' wants a table of settings";
    }
    for (const auto& [key, value] : settings->items()) {
      const auto text = scalarText(value);
      if (!text) {
        return where + ": the setting " + key + " wants text, a whole number or true or false";
      }
      // The rules of --player-set apply here too: a text with a blank in it is refused even though
      // the file can hold it.
      if (auto error = addSetting(player, key, *text, where)) {
        return error;
      }
    }
  }
  if (const auto tc = entry.find("tc"); tc != entry.end()) {
    std::string error;
    if (tc->is_string()) {
      player.timeControl = parseTimeControl(tc->get<std::string>(), error);
    }
    // One test covers both cases: a 'tc' that is not text never sets the clock, and one that
    // cannot be read leaves it empty.
    if (!player.timeControl) {
      return where + ": 'tc' wants TIME+INC or MOVES/TIME+INC in seconds, as --tc does";
    }
  }
  return std::nullopt;
}

// --players FILE: TOML, or JSON when its name ends in .json.
std::optional<std::string> readPlayersFile(const std::string& file, Options& options) {
  std::string error;
  const auto text = io::readInput(file, io::Streams::Allowed, MaxPlayersFileBytes, error);
  if (!text) {
    return "--players " + file + " " + error;
  }
  std::optional<Json> document;
  // The name alone decides the format, not the contents; a name without the .json ending is read
  // as TOML.
  if (file.ends_with(".json")) {
    document = parseJson(*text);
    if (!document) {
      return "--players " + file + " is not JSON";
    }
  } else {
    try {
      const toml::table table = toml::parse(*text, file);
      // TOML is written out as JSON and parsed again, so that readFilePlayer has a single kind of
      // document to deal with.
      std::ostringstream json;
      json << toml::json_formatter{table};
      document = parseJson(json.str());
    } catch (const toml::parse_error& problem) {
      return "--players " + file + ": line " + std::to_string(problem.source().begin.line) + ": " +
             io::escapedText(problem.description());
    }
  }
  // "player" must be the only member at the top, so a stray key outside the [[player]] tables is
  // refused. The pointer leads into the document, which has to live until the loop below is done.
  const Json* players =
      document && document->is_object() && document->size() == 1 && document->contains("player")
          ? &(*document)["player"]
          : nullptr;
  if (players == nullptr || !players->is_array() || players->empty()) {
    return "--players " + file +
           " wants a list of players, [[player]] tables (or a JSON "
           "object with a \"player\" list), and nothing else";
  }
  // For a bare file name this is empty, and the folders in the file then stay relative to where
  // the program was started.
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  std::size_t number = 0;
  for (const Json& entry : *players) {
    if (auto problem = readFilePlayer(entry, ++number, folder, file, options)) {
      return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readPlayers(const std::vector<std::string>& arguments,
                                       Options& options) {
  // Each option's values in the order given: the file's players first, then --player, then
  // what the others say of them.
  constexpr std::array<std::string_view, 5> Kinds{"--players", "--player", "--player-set",
                                                  "--player-dir", "--player-env"};
  // Runs parallel to Kinds: index 0 is the file, 1 is --player, and from 2 on come the options
  // that change a player.
  std::array<std::vector<std::string>, Kinds.size()> values;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    for (std::size_t kind = 0; kind < Kinds.size(); ++kind) {
      const std::string option(Kinds[kind]);
      // The value is stepped over as it is taken, so it is not read as an option itself, even when
      // it looks like one.
      if (argument == option && i + 1 < arguments.size()) {
        // The match is on the whole option, or on the option with its '=' below, because
        // "--player" is also the start of the other four. "--player=fox=./fox" is cut after 9
        // characters and leaves "fox=./fox".
        values[kind].push_back(arguments[++i]);
      } else if (argument.starts_with(option + "=")) {
        values[kind].push_back(argument.substr(option.size() + 1));
      }
    }
  }
  if (values[0].size() > 1) {
    return std::string("--players names one file; put every player in it");
  }
  if (!values[0].empty()) {
    options.playersFile = values[0].front();
    if (auto error = readPlayersFile(options.playersFile, options)) {
      return error;
    }
  }
  // These come after the file's players and so get the higher teams.
  for (const std::string& value : values[1]) {
    if (auto error = readPlayer(value, options)) {
      return error;
    }
  }
  // The kinds are applied in the order of Kinds, wherever they stand on the command line, and
  // within a kind the given order holds. Of two --player-set for the same key the later one
  // therefore wins, and a --player-set may stand before the --player it speaks of.
  for (std::size_t kind = 2; kind < Kinds.size(); ++kind) {
    for (const std::string& value : values[kind]) {
      if (auto error = readPlayerDetail(Kinds[kind], value, options)) {
        return error;
      }
    }
  }
  return std::nullopt;
}

}  // namespace mill::arena
