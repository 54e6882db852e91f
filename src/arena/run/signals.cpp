#include "arena/run/signals.h"

#include <atomic>
#include <csignal>

namespace mill::arena {

namespace {

std::atomic<int> requests{0};

void onInterruptSignal(int /*signal*/) {
  requestInterrupt();
}

}  // namespace

void requestInterrupt() {
  requests.fetch_add(1, std::memory_order_relaxed);
}

int interruptRequests() {
  return requests.load(std::memory_order_relaxed);
}

void clearInterrupts() {
  requests.store(0, std::memory_order_relaxed);
}

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

void restoreInterruptDefaults() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::signal(signal, SIG_DFL);
  }
}

}  // namespace mill::arena
