#include "arena/stall_guard.h"

#include <csetjmp>
#include <csignal>

namespace mill::arena {

namespace {

constexpr int StopSignal = SIGUSR1;

thread_local sigjmp_buf returnPoint;
thread_local volatile std::sig_atomic_t insideBody = 0;

void onStopSignal(int /*signal*/) {
  if (insideBody != 0) {
    insideBody = 0;
    siglongjmp(returnPoint, 1);
  }
}

}  // namespace

void installStallHandler() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // The handler leaves by a jump; with the signal not blocked while it runs, the jump leaves
  // the mask as it was, and runStoppable need not save it (which costs a system call).
  action.sa_flags = SA_NODEFER;
  sigaction(StopSignal, &action, nullptr);
}

bool runStoppable(const std::function<void()>& body) {
  if (sigsetjmp(returnPoint, 0) != 0) {
    return false;
  }
  insideBody = 1;
  body();
  insideBody = 0;
  return true;
}

void stopStalled(pthread_t thread) {
  pthread_kill(thread, StopSignal);
}

}  // namespace mill::arena
