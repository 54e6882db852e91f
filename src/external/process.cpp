#include "external/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "external/command.h"
#include "external/watcher.h"
#include "platform/cores.h"

extern char** environ;

namespace mill::external {

namespace {

// The most chunks of standard error taken at one look, so that a child that never stops
// writing cannot hold the host there.
constexpr int StderrChunksAtOnce = 64;
// Each round of ending strays kills the children of ours among them, whose own children then
// come to us; a process tree deeper than this is left to the next look.
constexpr int StrayRounds = 64;

// The players' processes this program started and has not reaped yet. Any other child of
// ours is something a player started and left behind when its parent ended: the host is
// the subreaper of everything its players start.
std::mutex& playersMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<pid_t>& livePlayers() {
  static std::set<pid_t> players;
  return players;
}

// Set once the program has started a player: only then is a child that is no player's
// process one that a player left behind (a program that starts other children for itself
// and no player never looks).
std::atomic<bool> startedPlayers{false};

void becomeSubreaper() {
  static std::once_flag once;
  std::call_once(once, [] {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    startedPlayers.store(true);
  });
}

// A descriptor that becomes readable when the process ends, or -1 where the system has none.
int openExitDescriptor(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// The children of this process that left its process group or its session, from the process
// table (the kernel's list of a task's children is not always there). Its players run in
// groups of their own, and so do what they leave behind, or that went to sessions of their
// own; a child the program started for itself stays in the program's group and is passed
// over.
std::vector<pid_t> childrenOutsideOurGroup() {
  std::vector<pid_t> children;
  const long long me = getpid();
  const long long group = getpgrp();
  const long long session = getsid(0);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return children;
  }
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
      continue;
    }
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    std::array<char, 512> stat{};
    const ssize_t got = read(fd, stat.data(), stat.size() - 1);
    close(fd);
    if (got <= 0) {
      continue;
    }
    // "pid (name) state parent group session ...": the name may hold anything, so the last
    // ')' ends it.
    const std::string_view text(stat.data(), static_cast<std::size_t>(got));
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) {
      continue;
    }
    std::array<long long, 3> numbers{};
    std::size_t at = close + 4;
    for (long long& number : numbers) {
      for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = number * 10 + (text[at] - '0');
      }
      ++at;
    }
    const auto [parent, itsGroup, itsSession] = numbers;
    if (parent == me && (itsGroup != group || itsSession != session)) {
      children.push_back(static_cast<pid_t>(std::stoi(entry->d_name)));
    }
  }
  closedir(proc);
  return children;
}

// Kills and reaps, round by round, the children of ours that are no player's process. The
// caller holds playersMutex, so that no player is started (and not yet known) meanwhile.
void endStraysLocked() {
  if (!startedPlayers.load()) {
    return;
  }
  for (int round = 0; round < StrayRounds; ++round) {
    std::vector<pid_t> strays = childrenOutsideOurGroup();
    std::erase_if(strays, [](pid_t pid) { return livePlayers().contains(pid); });
    if (strays.empty()) {
      return;
    }
    // A child's number is not reused before it is reaped, so these kill only what they mean.
    for (const pid_t pid : strays) {
      kill(pid, SIGKILL);
    }
    for (const pid_t pid : strays) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

void closeDescriptor(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// A write to a pipe whose reader has gone raises SIGPIPE in the writing thread, which would
// end the whole host. It is blocked for the write, and one that the write raised is taken
// back before the mask is restored.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
  const ssize_t written = write(fd, data, size);
  const int writeError = errno;
  if (written < 0 && writeError == EPIPE && sigismember(&before, SIGPIPE) == 0) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = writeError;
  return written;
}

}  // namespace

std::chrono::microseconds answerSpin(long long processes) {
  // Most players answer in a few microseconds.
  constexpr std::chrono::microseconds Spin(50);
  // The cores the program may run on (its affinity mask, its CPU quota), not the machine's.
  return processes <= usableCores() ? Spin : std::chrono::microseconds(0);
}

std::string exitText(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    return "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
  }
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    const char* name = sigdescr_np(signal);
    return "killed by signal " + std::to_string(signal) +
           (name != nullptr ? " (" + std::string(name) + ")" : "");
  }
  return "ended";
}

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
  stop(std::chrono::milliseconds(0));
}

bool ChildProcess::start(const std::vector<std::string>& words, PlayerLog* log, std::string& error,
                         const std::string& directory, const std::vector<std::string>& environment,
                         std::chrono::microseconds spin) {
  stop(std::chrono::milliseconds(0));
  becomeSubreaper();
  // [0] is read, [1] written, both closed in every program we start.
  int toChild[2];
  int fromChild[2];
  int errorsOfChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  if (pipe2(errorsOfChild, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
      close(fd);
    }
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorsOfChild[1], STDERR_FILENO);
  // Descriptors other threads opened without close-on-exec do not reach the player either.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: Ctrl-C at the terminal is the host's to handle, and the group is
  // what is killed at the end, with anything the player started itself.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv = argumentVector(words);
  // Ours, with the player's own settings in place of any of the same name.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    const std::string_view name = text.substr(0, text.find('=') + 1);
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& own) { return own.starts_with(name); })) {
      variables.emplace_back(text);
    }
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp = argumentVector(variables);
  pid_t pid = -1;
  int failed = 0;
  {
    // Known as a player before any other thread can take it for a stray.
    std::lock_guard lock(playersMutex());
    failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (failed == 0) {
      livePlayers().insert(pid);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(toChild[0]);
  close(fromChild[1]);
  close(errorsOfChild[1]);
  if (failed != 0) {
    error = "cannot run '" + words.front() + "'" +
            (directory.empty() ? "" : " in '" + directory + "'") + ": " + std::strerror(failed);
    close(toChild[1]);
    close(fromChild[0]);
    close(errorsOfChild[0]);
    return false;
  }
  pid_ = pid;
  input_ = toChild[1];
  output_ = fromChild[0];
  errors_ = errorsOfChild[0];
  for (const int fd : {input_, errors_}) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  log_ = log;
  struct sigaction pipeSignal {};
  sigaction(SIGPIPE, nullptr, &pipeSignal);
  pipeSignalIgnored_ = (pipeSignal.sa_flags & SA_SIGINFO) == 0 && pipeSignal.sa_handler == SIG_IGN;
  exitFd_ = openExitDescriptor(pid);
  // Where no core is free for a spin, the host waits for each answer as a plain reader of a
  // pipe does: one blocking read, with the rest watched by the watching thread.
  if (spin.count() == 0) {
    watch_ = Watch::start(exitFd_, errors_, log_);
  }
  if (!watch_) {
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  }
  reader_ = LineReader(output_, spin, exitFd_, watch_.get());
  return true;
}

bool ChildProcess::writeLine(std::string_view line, Deadline deadline) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text += '\n';
  return write(text, deadline);
}

bool ChildProcess::write(std::string_view text, Deadline deadline) {
  if (input_ < 0) {
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const char* rest = text.data() + done;
    const std::size_t size = text.size() - done;
    const ssize_t written =
        pipeSignalIgnored_ ? ::write(input_, rest, size) : writeWithoutSigpipe(input_, rest, size);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EAGAIN) {
      return false;
    }
    // The pipe is full: the child is not reading. Keep its standard error flowing meanwhile,
    // unless the watcher does.
    const int errors = watch_ ? -1 : errors_;
    std::array<pollfd, 3> waits{{{input_, POLLOUT, 0}, {errors, POLLIN, 0}, {exitFd_, POLLIN, 0}}};
    timespec left{};
    const int ready = ppoll(waits.data(), waits.size(), timeLeft(deadline, left), nullptr);
    if (ready == 0 || waits[2].revents != 0) {
      return false;
    }
    if (ready > 0 && errors >= 0 && waits[1].revents != 0 && !drainInto(errors_, log_)) {
      closeDescriptor(errors_);
    }
  }
  return true;
}

ReadStatus ChildProcess::readLine(std::string& line, Deadline deadline) {
  if (output_ < 0) {
    return ReadStatus::Closed;
  }
  return reader_.read(line, deadline, watch_ ? -1 : errors_, log_);
}

void ChildProcess::unwatch() {
  if (!watch_) {
    return;
  }
  watch_.reset();
  fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  reader_.unwatch();
}

void ChildProcess::drainStderr() {
  for (int chunk = 0; chunk < StderrChunksAtOnce && errors_ >= 0; ++chunk) {
    pollfd wait{errors_, POLLIN, 0};
    if (poll(&wait, 1, 0) <= 0) {
      return;
    }
    if (!drainInto(errors_, log_)) {
      closeDescriptor(errors_);
    }
  }
}

bool ChildProcess::endsWithin(std::chrono::milliseconds grace) {
  unwatch();
  const Deadline until = Clock::now() + grace;
  while (true) {
    drainStderr();
    siginfo_t info{};
    const int looked = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((looked == 0 && info.si_pid == pid_) || (looked < 0 && errno != EINTR)) {
      return true;
    }
    if (Clock::now() >= until) {
      return false;
    }
    // Its end, or its standard error, whichever comes first.
    std::array<pollfd, 2> waits{{{exitFd_, POLLIN, 0}, {errors_, POLLIN, 0}}};
    timespec left{};
    ppoll(waits.data(), waits.size(), timeLeft(until, left), nullptr);
    if (exitFd_ < 0 && errors_ < 0) {
      // Nothing to wait on: look again in a moment.
      const timespec moment{0, 1'000'000};
      nanosleep(&moment, nullptr);
    }
  }
}

std::string ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) {
    return "";
  }
  closeDescriptor(input_);
  // Ends before its descriptors are closed.
  unwatch();
  endsWithin(grace);
  // The group outlives its first process only through what the player started itself; its
  // number is not reused while that process is not yet reaped.
  kill(-pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  drainStderr();
  {
    // What the player started outside its group came to us when it ended.
    std::lock_guard lock(playersMutex());
    livePlayers().erase(pid_);
    endStraysLocked();
  }
  pid_ = -1;
  closeDescriptor(exitFd_);
  closeDescriptor(output_);
  closeDescriptor(errors_);
  reader_ = LineReader(-1);
  return exitText(status);
}

void endStrayProcesses() {
  std::lock_guard lock(playersMutex());
  endStraysLocked();
}

}  // namespace mill::external
