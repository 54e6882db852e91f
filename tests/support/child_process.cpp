/*
 * Starts a child with posix_spawn, its output and error going straight to files, then looks every
 * 5 ms whether it has ended. With files instead of pipes nobody has to drain the output during the
 * wait. Once the child has started, both ways out kill its process group and read the files back
 * into the result.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace mill::test {

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ChildRun runWithin(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                   const std::string& folder) {
  const std::string outFile = folder + "/child-out.txt";
  const std::string errFile = folder + "/child-err.txt";
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child's own pid the group's number, so kill(-child) reaches what it started
  // too.
  posix_spawnattr_setpgroup(&attributes, 0);
  // As a shell starts a command: SIGPIPE and SIGINT at their defaults.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  ChildRun run;
  const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    // finished stays false and status -1, as at a deadline; only this text tells the two apart.
    run.err = "cannot start " + arguments.front();
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      // SIGKILL cannot be ignored, so this blocking wait ends, and it reaps the child.
      waitpid(child, &status, 0);
      run.out = contents(outFile);
      run.err = contents(errFile);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Whatever the child left behind in its group (a pipeline's first command) goes too.
  kill(-child, SIGKILL);
  run.finished = true;
  // An exit status is at most 255, so the two kinds never meet: SIGKILL, 9, gives 1009.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  run.out = contents(outFile);
  run.err = contents(errFile);
  return run;
}

}  // namespace mill::test
