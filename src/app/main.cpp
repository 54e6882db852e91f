// The game program: reads the command line, picks the front end and runs the host on it
// (with players in other programs where the command line names them), or a replay of
// recorded games.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/values.h"
#include "app/watching.h"
#include "external/external_player.h"
#include "frontends/terminal.h"
#include "host/match.h"
#include "io/message_text.h"
#include "watch/recorded_games.h"
#include "watch/replay_viewer.h"
#ifdef MILL_WINDOW
#include "frontends/window.h"
#endif

namespace {

constexpr int UsageError = 2;
#ifdef MILL_WINDOW
constexpr bool WindowBuilt = true;
#else
constexpr bool WindowBuilt = false;
#endif

int runInChosenFrontEnd(mill::FrontEndChoice choice, const std::function<void()>& program,
                        const mill::Viewing& viewing) {
#ifdef MILL_WINDOW
  if (choice == mill::FrontEndChoice::Window ||
      (choice == mill::FrontEndChoice::Automatic && mill::canOpenWindow())) {
    return mill::runInWindow(program, {}, viewing);
  }
#else
  if (choice == mill::FrontEndChoice::Window) {
    std::fputs(
        "mill: this build has no window (SDL2 was not installed when it was built).\n"
        "Play in the terminal with --terminal, or install libsdl2-dev and build it again.\n",
        stderr);
    return EXIT_FAILURE;
  }
#endif
  return mill::runInTerminal(program, viewing);
}

// The values of positions for the panel, where the solver's tables have been made; a note
// when they are there but cannot be read.
mill::ValueLookup valuesForThePanel() {
  std::string problem;
  mill::ValueLookup values = mill::tableValues(problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "mill: the panel shows no values: %s\n",
                 mill::io::terminalText(problem).c_str());
  }
  return values;
}

// The host's matches, as the program has always played them unless the people watching
// asked for the panel or the pacer.
int play(const mill::ProgramOptions& options, const mill::Roster& roster) {
  if (!options.panelShown() && !options.autoMilliseconds && !options.timeControl) {
    return runInChosenFrontEnd(options.frontEnd, [&] { mill::runProgram(roster); }, {});
  }
  mill::SidePanel panel;
  std::optional<mill::KeyPacer> pacer;
  if (options.autoMilliseconds) {
    pacer.emplace(*options.autoMilliseconds);
  }
  mill::Viewing viewing;
  viewing.panel = options.panelShown() ? &panel : nullptr;
  viewing.pacer = pacer ? &*pacer : nullptr;
  const mill::ValueLookup values =
      viewing.panel != nullptr ? valuesForThePanel() : mill::ValueLookup{};
  const auto program = [&] {
    roster.initialiseModules();
    mill::MatchHost host(roster);
    host.timeGamesWith(options.timeControl);
    mill::LiveWatch watch(host, roster, viewing.panel != nullptr ? &panel : nullptr, viewing.pacer,
                          values);
    host.observeGames(&watch);
    host.mainLoop();
  };
  return runInChosenFrontEnd(options.frontEnd, program, viewing);
}

int replay(const mill::ProgramOptions& options, const mill::Roster& roster) {
  std::string problem;
  std::optional<mill::RecordedGames> file = mill::RecordedGames::open(*options.replay, problem);
  if (!file) {
    std::fprintf(stderr, "mill: %s\n", mill::io::terminalText(problem).c_str());
    return UsageError;
  }
  std::optional<mill::ReplayViewer> viewer;
  try {
    viewer.emplace(*file, options.game, roster);
  } catch (const std::invalid_argument& bad) {
    std::fprintf(stderr, "mill: %s\n", mill::io::terminalText(bad.what()).c_str());
    return UsageError;
  }
  if (options.panelShown()) {
    viewer->useValues(valuesForThePanel());
  }
  mill::SidePanel panel;
  panel.open = options.panelShown();
  std::optional<mill::KeyPacer> pacer;
  if (options.autoMilliseconds) {
    pacer.emplace(*options.autoMilliseconds);
  }
  const mill::Viewing viewing{&panel, pacer ? &*pacer : nullptr};
  const auto program = [&] {
    viewer->run([&] {
      mill::describeReplay(*viewer, panel);
      // At the end of the file the replay waits for the person.
      if (pacer && !viewer->finished()) {
        pacer->pressNext(1);
      }
    });
  };
  return runInChosenFrontEnd(options.frontEnd, program, viewing);
}

// The players in other programs, seated under their keys beside the built-in roster.
class ProgramRoster {
 public:
  // Checks each player (it starts and says who it is), then opens the logs; the message of
  // the first that fails.
  std::optional<std::string> build(const mill::ProgramOptions& options) {
    roster = mill::builtInRoster();
    mill::external::Limits limits;
    limits.move = options.moveTime;
    limits.margin = options.timeMargin;
    for (const mill::ProgramOptions::Player& player : options.players) {
      mill::external::PlayerSetup setup;
      setup.label = "player" + std::to_string(player.key);
      setup.command = player.words;
      setup.limits = limits;
      programs_.add(std::move(setup));
    }
    if (auto problem = programs_.check(options.playerLogs, PlayerLogBytes)) {
      const mill::ProgramOptions::Player& player = options.players[problem->index];
      return "--player " + std::to_string(player.key) + " ('" + player.command +
             "'): " + problem->message;
    }
    for (std::size_t index = 0; index < options.players.size(); ++index) {
      // The people watching see the name the player gave itself, its key where another
      // player has it already.
      std::string name = programs_.identity(index).name;
      if (roster.find(name) != nullptr) {
        name += " (" + std::to_string(options.players[index].key) + ")";
      }
      roster.add(options.players[index].key, name, [this, index] { return programs_.make(index); });
    }
    return std::nullopt;
  }

  mill::Roster roster;

 private:
  // A player's log of its standard error is kept to this size.
  static constexpr std::size_t PlayerLogBytes = 1 << 20;
  mill::external::PlayerPrograms programs_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const mill::Roster& roster = mill::builtInRoster();
  const auto read = mill::readOptions(args);
  if (const auto* problem = std::get_if<std::string>(&read)) {
    std::fprintf(stderr, "mill: %s\n\n%s", mill::io::terminalText(*problem).c_str(),
                 mill::usage(roster, WindowBuilt).c_str());
    return UsageError;
  }
  const mill::ProgramOptions& options = std::get<mill::ProgramOptions>(read);
  if (options.help) {
    std::fputs(mill::usage(roster, WindowBuilt).c_str(), stdout);
    return EXIT_SUCCESS;
  }
  if (options.replay) {
    return replay(options, roster);
  }
  if (options.players.empty()) {
    return play(options, roster);
  }
  ProgramRoster players;
  if (const auto problem = players.build(options)) {
    std::fprintf(stderr, "mill: %s\n", mill::io::terminalText(*problem).c_str());
    return UsageError;
  }
  return play(options, players.roster);
}
