/*
 * Turns signals into flags that ordinary code polls, and wakes a sleeping wait through a pipe. The
 * handler sets a flag and writes one byte; a wait can watch signalWakeDescriptor, empty it with
 * drainWakes, then ask throwIfEnding and takeResize. Flags and pipe are shared by the whole
 * process, so only one SignalCatcher may live at a time.
 */
#include "frontends/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mill {

namespace {

constexpr std::array<int, 4> EndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t caughtEnding = 0;
volatile std::sig_atomic_t resizePending = 0;
// Written to by the signal handler so that a wait for a key wakes up.
int wakeReader = -1;
int wakeWriter = -1;

void onSignal(int number) {
  // The handler may interrupt code that is about to read errno, and write can change it.
  const int savedErrno = errno;
  if (number == SIGWINCH) {
    resizePending = 1;
  } else {
    caughtEnding = number;
  }
  const char wake = 0;
  [[maybe_unused]] const ssize_t written = write(wakeWriter, &wake, 1);
  errno = savedErrno;
}

}  // namespace

SignalCatcher::SignalCatcher() {
  static_assert(std::tuple_size_v<decltype(saved_)> == EndingSignals.size() + 1);
  std::array<int, 2> ends{};
  if (pipe(ends.data()) == 0) {
    for (const int end : ends) {
      // Non-blocking ends keep the handler from hanging on a full pipe and let drainWakes stop at
      // an empty one.
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    wakeReader = ends[0];
    wakeWriter = ends[1];
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t index = 0; index < EndingSignals.size(); ++index) {
    sigaction(EndingSignals[index], nullptr, &saved_[index]);
    if (saved_[index].sa_handler != SIG_IGN) {
      sigaction(EndingSignals[index], &action, nullptr);
    }
  }
  sigaction(SIGWINCH, &action, &saved_.back());
}

SignalCatcher::~SignalCatcher() {
  // The old handlers return before the pipe closes, so onSignal does not write to a closed
  // descriptor.
  for (std::size_t index = 0; index < EndingSignals.size(); ++index) {
    sigaction(EndingSignals[index], &saved_[index], nullptr);
  }
  sigaction(SIGWINCH, &saved_.back(), nullptr);
  close(wakeReader);
  close(wakeWriter);
  wakeReader = -1;
  wakeWriter = -1;
}

int endingSignal() {
  return caughtEnding;
}

void throwIfEnding() {
  // The flag is never cleared, so each later call throws again.
  if (caughtEnding != 0) {
    throw EndedBySignal{caughtEnding};
  }
}

bool takeResize() {
  if (resizePending == 0) {
    return false;
  }
  resizePending = 0;
  return true;
}

int signalWakeDescriptor() {
  return wakeReader;
}

void drainWakes() {
  std::array<char, 64> buffer{};
  while (read(wakeReader, buffer.data(), buffer.size()) > 0) {
  }
}

}  // namespace mill
