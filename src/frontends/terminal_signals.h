// The signals that end the program or resize the terminal, caught while the program runs in
// the terminal so that the terminal is given back first.
#pragma once

#include <array>
#include <csignal>

namespace mill {

// Thrown from a wait for a key when a signal ends the program, so that the program unwinds
// to runInTerminal, which restores the terminal.
struct EndedBySignal {
  int signal;
};

// Catches the ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and resizes for as long as
// it lives. A signal the program was started to ignore (nohup, for one) stays ignored.
class SignalCatcher {
 public:
  SignalCatcher();
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;
  ~SignalCatcher();

 private:
  // The handlers the signals had before: the four ending signals, then SIGWINCH.
  std::array<struct sigaction, 5> saved_{};
};

// The ending signal caught so far, or 0.
int endingSignal();
// Throws EndedBySignal once an ending signal has been caught.
void throwIfEnding();
// Whether the terminal was resized since the last call.
bool takeResize();
// Readable whenever a signal has been caught, so that a wait for a key can watch it and wake.
int signalWakeDescriptor();
// Empties what signalWakeDescriptor() holds.
void drainWakes();

}  // namespace mill
