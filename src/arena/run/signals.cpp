#include "arena/run/signals.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace mill::arena {

namespace {

std::atomic<int> requests{0};

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP};
// What each did before it was routed here (the default, or ignored as in a job started in the
// background).
struct sigaction previous[std::size(Handled)]{};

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
  for (std::size_t i = 0; i < std::size(Handled); ++i) {
    struct sigaction before {};
    sigaction(Handled[i], &action, &before);
    if (before.sa_handler != onInterruptSignal) {
      previous[i] = before;
    }
  }
}

void restoreInterruptDefaults() {
  for (std::size_t i = 0; i < std::size(Handled); ++i) {
    sigaction(Handled[i], &previous[i], nullptr);
  }
}

}  // namespace mill::arena
