// The game program: picks the front end and runs the host on it.
#include <cstdio>
#include <cstring>

#include "frontends/terminal.h"
#include "host/match.h"

namespace {

constexpr const char* Usage =
    "Usage: mill [--terminal | --help]\n"
    "\n"
    "Plays matches of the reduced Mill between the built-in players.\n"
    "\n"
    "  --terminal  play in this terminal (the default)\n"
    "  --help      show this text\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--terminal") != 0) {
      std::fprintf(stderr, "mill: unknown option '%s'\n\n%s", argv[i], Usage);
      return 2;
    }
  }
  return mill::runInTerminal(mill::runProgram);
}
