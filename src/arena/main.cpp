// mill-arena: plays many matches between the computer players without a screen.
#include <cstdio>
#include <string>
#include <vector>

#include "arena/tournament.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return mill::arena::runArena(arguments, stdout, stderr);
}
