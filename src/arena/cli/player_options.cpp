#include "arena/cli/player_options.h"

#include <algorithm>
#include <string_view>

#include "external/command.h"
#include "host/roster.h"

namespace mill::arena {

namespace {

// A player's name: a letter, then letters, digits, '-' and '_'.
constexpr std::size_t MaxPlayerName = 32;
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
  const std::size_t equals = value.find('=');
  const std::string_view name = value.substr(0, equals);
  if (equals == std::string_view::npos || !validPlayerName(name)) {
    return "--player wants NAME=COMMAND, NAME a letter and then letters, digits, '-' or '_' "
           "(at most " +
           std::to_string(MaxPlayerName) + "), not '" + std::string(value) + "'";
  }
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
  player.team = FirstPlayerTeam + static_cast<int>(options.players.size());
  options.players.push_back(std::move(player));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readPlayers(const std::vector<std::string>& arguments,
                                       Options& options) {
  constexpr std::string_view Option = "--player";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == Option && i + 1 < arguments.size()) {
      if (auto error = readPlayer(arguments[++i], options)) {
        return error;
      }
    } else if (argument.starts_with(std::string(Option) + "=")) {
      if (auto error = readPlayer(std::string_view(argument).substr(Option.size() + 1), options)) {
        return error;
      }
    }
  }
  return std::nullopt;
}

}  // namespace mill::arena
