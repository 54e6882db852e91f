// The game program's command line: one table of options, each with its help, read into one
// value; the usage text is made from the same table and from the roster's keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/roster.h"
#include "host/time_control.h"

namespace mill {

enum class FrontEndChoice : std::uint8_t { Automatic, Terminal, Window };

struct ProgramOptions {
  FrontEndChoice frontEnd = FrontEndChoice::Automatic;
  // A records file to show instead of playing, and the game of it to start with.
  std::optional<std::string> replay;
  std::optional<std::size_t> game;
  // Whether the panel is shown; by default only in a replay.
  std::optional<bool> panel;
  // The pace at which keys are pressed for the people watching.
  std::optional<int> autoMilliseconds;
  // Players in other programs, seated under the team keys 8 and 9.
  struct Player {
    int key = 0;
    std::string command;
    std::vector<std::string> words;
  };
  std::vector<Player> players;
  // Such a player loses a game when it takes longer than this over a move.
  std::chrono::milliseconds moveTime = std::chrono::seconds(10);
  // A clock for each side of every game, and how far past it such a player may answer.
  std::optional<TimeControl> timeControl;
  std::chrono::milliseconds timeMargin{50};
  // A directory for their logs of standard error, or "".
  std::string playerLogs;
  bool help = false;

  bool panelShown() const { return panel.value_or(replay.has_value()); }
};

// The options, or what is wrong with them. --help ends the reading: what follows it is not
// looked at.
std::variant<ProgramOptions, std::string> readOptions(const std::vector<std::string_view>& args);

// The usage text, with the keys of the roster's players; `windowBuilt` tells whether this
// build has the window.
std::string usage(const Roster& roster, bool windowBuilt);

}  // namespace mill
