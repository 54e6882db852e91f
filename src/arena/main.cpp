// mill-arena: plays many matches between the computer players without a screen.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arena/tournament.h"

int main(int argc, char** argv) {
  // A standard stream closed by the caller keeps its number, taken by something that
  // refuses every write: the first file the run opens must not take its place and get the
  // summary.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDONLY) != fd) {
      return mill::arena::ExitWriteFailed;
    }
  }
  // A reader that went away is a failed write, told and counted as one, not the end of the
  // program before its other outputs are finished.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = mill::arena::runArena(arguments, stdout, stderr);
  if (status == mill::arena::ExitPlayerHung) {
    // A thread is still inside the player that never answered: leave without destroying
    // what it may still use.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
