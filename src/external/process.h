// A program started as a child process and spoken to in lines of text: its standard input
// and output are pipes to us, its standard error goes to a bounded log. Every wait has a
// deadline, every line read has a length limit, and the child is always reaped.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "external/player_output.h"

namespace mill::external {

// How long a host should look for an answer before it sleeps when `processes` of its own and
// its players' are busy at once: a spin saves a wake-up per move while a core is free for
// it, and takes the core from the player it waits for where there is none.
std::chrono::microseconds answerSpin(long long processes);

// How a child ended, for a message: "exited with status 3", "killed by signal 9".
std::string exitText(int waitStatus);

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program words[0] (looked up in PATH when it has no slash) with the words as
  // its arguments, in a process group of its own and with no descriptor of ours but the
  // three pipes; in `directory` unless it is empty, and with `environment` (NAME=VALUE)
  // added to ours. Answers are looked for `spin` before the host sleeps; with no spin, the
  // host sleeps in a plain read of the answer and the program's watching thread keeps an
  // eye on the child's end, its standard error and the deadline. False, with `error` set,
  // when it cannot be started.
  bool start(const std::vector<std::string>& words, PlayerLog* log, std::string& error,
             const std::string& directory = {}, const std::vector<std::string>& environment = {},
             std::chrono::microseconds spin = std::chrono::microseconds(0));
  bool started() const { return pid_ > 0; }

  // Sends `text`, whole lines with their line ends, in one write where the pipe takes it.
  // False when the child no longer reads its input (it has closed it or ended), or when the
  // pipe stayed full until the deadline.
  bool write(std::string_view text, Deadline deadline);
  bool writeLine(std::string_view line, Deadline deadline);
  ReadStatus readLine(std::string& line, Deadline deadline);
  bool hasUnreadOutput() const { return reader_.hasUnread(); }

  // Whether the program has ended on its own within `grace` (it is not reaped yet).
  bool endsWithin(std::chrono::milliseconds grace);

  // Closes the child's input, gives it until `grace` is over to end, then kills its whole
  // process group and whatever else it started (also what left the group or the session);
  // the child and those are reaped in every case. Returns how it ended ("" when it was not
  // running).
  std::string stop(std::chrono::milliseconds grace);

 private:
  void drainStderr();
  // The host watches the child's end and standard error itself from now on.
  void unwatch();
  pid_t pid_ = -1;
  // Readable once the child has ended: its end is seen even while something it started
  // still holds its output.
  int exitFd_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  // SIGPIPE was ignored when the child started (mill-arena ignores it from its start): a
  // write to a child that has gone fails without it, and the writes need not block it.
  bool pipeSignalIgnored_ = false;
  PlayerLog* log_ = nullptr;
  std::unique_ptr<Watch> watch_;
  LineReader reader_{-1};
};

// Ends every process that players of this program left behind and that is still there: the
// host takes in (as a subreaper) whatever its players started once their parents end, and
// at its own end, or a player's, it kills and reaps each of those that is not a player and
// not in the program's own process group (where a child it started for itself stays).
void endStrayProcesses();

}  // namespace mill::external
