// The game program: picks the front end and runs the host on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "frontends/terminal.h"
#include "host/match.h"
#ifdef MILL_WINDOW
#include "frontends/window.h"
#endif

namespace {

constexpr int UsageError = 2;

#ifdef MILL_WINDOW
constexpr const char* Usage =
    "Usage: mill [--window | --terminal | --help]\n"
    "\n"
    "Plays matches of the reduced Mill between the built-in players.\n"
    "\n"
    "Without an option it plays in a window where a display can be opened, and in this\n"
    "terminal elsewhere.\n"
    "\n"
    "  --window    play in a window, or fail when none can be opened\n"
    "  --terminal  play in this terminal\n"
    "  --help      show this text\n";
#else
constexpr const char* Usage =
    "Usage: mill [--window | --terminal | --help]\n"
    "\n"
    "Plays matches of the reduced Mill between the built-in players, in this terminal: this\n"
    "build has no window (SDL2 was not installed when it was built).\n"
    "\n"
    "  --window    play in a window: fails in this build\n"
    "  --terminal  play in this terminal (the default)\n"
    "  --help      show this text\n";
#endif

enum class FrontEndChoice : std::uint8_t { Automatic, Terminal, Window };

int runInChosenFrontEnd(FrontEndChoice choice) {
  const auto program = [] { mill::runProgram(mill::builtInRoster()); };
#ifdef MILL_WINDOW
  if (choice == FrontEndChoice::Window ||
      (choice == FrontEndChoice::Automatic && mill::canOpenWindow())) {
    return mill::runInWindow(program);
  }
#else
  if (choice == FrontEndChoice::Window) {
    std::fputs(
        "mill: this build has no window (SDL2 was not installed when it was built).\n"
        "Play in the terminal with --terminal, or install libsdl2-dev and build it again.\n",
        stderr);
    return EXIT_FAILURE;
  }
#endif
  return mill::runInTerminal(program);
}

}  // namespace

int main(int argc, char** argv) {
  FrontEndChoice choice = FrontEndChoice::Automatic;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    FrontEndChoice named = FrontEndChoice::Automatic;
    if (option == "--help") {
      std::fputs(Usage, stdout);
      return EXIT_SUCCESS;
    }
    if (option == "--terminal") {
      named = FrontEndChoice::Terminal;
    } else if (option == "--window") {
      named = FrontEndChoice::Window;
    } else {
      std::fprintf(stderr, "mill: unknown option '%s'\n\n%s", argv[i], Usage);
      return UsageError;
    }
    if (choice != FrontEndChoice::Automatic && choice != named) {
      std::fprintf(stderr, "mill: --window and --terminal cannot be used together\n\n%s", Usage);
      return UsageError;
    }
    choice = named;
  }
  return runInChosenFrontEnd(choice);
}
