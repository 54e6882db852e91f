#include "external/watcher.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace mill::external {

namespace {

// Sent to a host thread to end its read. Ignored by default, so that one that arrives where
// no handler is installed does nothing.
constexpr int WakeSignal = SIGURG;
// A host thread woken just before it began its read sleeps on in it: it is woken again after
// this long, for as long as it stays there.
constexpr std::int64_t WakeAgainNs = 1'000'000;
constexpr int EventsAtOnce = 64;
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

// What an event is about, in the two low bits of its number; the watch's number above them.
enum Kind : std::uint64_t { Exit = 0, Errors = 1, Timer = 2 };
constexpr int KindBits = 2;

// A no-op: only the read it interrupts matters, and that fails with EINTR as the handler is
// installed without SA_RESTART.
void interrupted(int /*signal*/) {}

std::int64_t nanosecondsOf(Deadline deadline) {
  return deadline == NoDeadline
             ? Never
             : std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch())
                   .count();
}

std::int64_t nowNs() {
  return nanosecondsOf(Clock::now());
}

pid_t threadId() {
  thread_local const pid_t id = static_cast<pid_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace

// The watching thread of the program, there while any player's process is watched: made
// with the first watch, ended with the last, so that it leaves no descriptor behind.
class Watcher {
 public:
  // nullptr where the system has no way to watch.
  static Watcher* make();
  ~Watcher();
  bool add(Watch& watch);
  // False once nothing is watched any more.
  bool remove(Watch& watch);
  // A host waits until `deadline`: the timer is brought forward to it if it is set later.
  void wakeBy(std::int64_t deadline) {
    if (deadline < armed_.load()) {
      std::lock_guard lock(mutex_);
      if (deadline < armed_.load()) {
        arm(deadline);
      }
    }
  }
  std::uint64_t nextId() { return nextId_.fetch_add(1); }

 private:
  Watcher(int epoll, int timer) : epoll_(epoll), timer_(timer) {}
  void run();
  // Wakes each waiting host whose deadline has passed or whose player has ended; the
  // earliest time any waiting host must be woken.
  std::int64_t wakeWaiting(bool wake);
  void look();
  void arm(std::int64_t at);
  // Takes a chunk of the player's standard error into its log; false once it is closed.
  static bool drain(Watch& watch);

  std::mutex mutex_;
  int epoll_;
  int timer_;
  std::unordered_map<std::uint64_t, Watch*> watches_;
  // When the timer goes off next: a host with an earlier deadline brings it forward.
  std::atomic<std::int64_t> armed_{Never};
  std::atomic<std::uint64_t> nextId_{1};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

// The watcher there is, made and ended under the mutex.
std::mutex& watcherMutex() {
  static std::mutex mutex;
  return mutex;
}
Watcher*& currentWatcher() {
  static Watcher* watcher = nullptr;
  return watcher;
}

Watcher* Watcher::make() {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  epoll_event timerEvent{};
  timerEvent.events = EPOLLIN;
  timerEvent.data.u64 = Timer;
  if (epoll < 0 || timer < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, timer, &timerEvent) != 0) {
    for (const int fd : {epoll, timer}) {
      if (fd >= 0) {
        close(fd);
      }
    }
    return nullptr;
  }
  static std::once_flag handlerInstalled;
  std::call_once(handlerInstalled, [] {
    struct sigaction action {};
    action.sa_handler = interrupted;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(WakeSignal, &action, nullptr);
  });
  auto* watcher = new Watcher(epoll, timer);
  // The program's signals are for its own threads: the watching thread takes none.
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &all, &before);
  watcher->thread_ = std::thread([watcher] { watcher->run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return watcher;
}

Watcher::~Watcher() {
  // The timer, set to go off at once, wakes the thread to see that it is to end.
  ending_.store(true);
  {
    std::lock_guard lock(mutex_);
    arm(0);
  }
  thread_.join();
  close(epoll_);
  close(timer_);
}

bool Watcher::add(Watch& watch) {
  std::lock_guard lock(mutex_);
  epoll_event exitEvent{};
  exitEvent.events = EPOLLIN;
  exitEvent.data.u64 = watch.id_ << KindBits | Exit;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, watch.exitFd_, &exitEvent) != 0) {
    return false;
  }
  epoll_event errorsEvent{};
  errorsEvent.events = EPOLLIN;
  errorsEvent.data.u64 = watch.id_ << KindBits | Errors;
  if (watch.errorsFd_ >= 0 &&
      epoll_ctl(epoll_, EPOLL_CTL_ADD, watch.errorsFd_, &errorsEvent) != 0) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, watch.exitFd_, nullptr);
    return false;
  }
  watches_.emplace(watch.id_, &watch);
  return true;
}

bool Watcher::remove(Watch& watch) {
  std::lock_guard lock(mutex_);
  // Either may be gone already: the end once seen, the standard error once closed.
  epoll_ctl(epoll_, EPOLL_CTL_DEL, watch.exitFd_, nullptr);
  if (watch.errorsFd_ >= 0) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, watch.errorsFd_, nullptr);
  }
  watches_.erase(watch.id_);
  return !watches_.empty();
}

void Watcher::arm(std::int64_t at) {
  armed_.store(at);
  constexpr std::int64_t PerSecond = 1'000'000'000;
  itimerspec when{};
  if (at != Never) {
    // A time of zero would disarm the timer; one in the past goes off at once.
    const std::int64_t due = std::max<std::int64_t>(at, 1);
    when.it_value.tv_sec = static_cast<time_t>(due / PerSecond);
    when.it_value.tv_nsec = static_cast<long>(due % PerSecond);
  }
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

std::int64_t Watcher::wakeWaiting(bool wake) {
  const std::int64_t now = nowNs();
  std::int64_t next = Never;
  for (const auto& [id, watch] : watches_) {
    if (watch->state_.load() == Watch::Idle) {
      continue;
    }
    const std::int64_t deadline = watch->deadline_.load();
    if (watch->ended_.load() || deadline <= now) {
      if (wake) {
        watch->wake();
      }
      next = std::min(next, now + WakeAgainNs);
    } else {
      next = std::min(next, deadline);
    }
  }
  return next;
}

void Watcher::look() {
  arm(wakeWaiting(true));
  // A host that began to wait while the timer was being set may have seen it still set as it
  // was; it is seen now, or it sees the timer as it now stands.
  const std::int64_t again = wakeWaiting(false);
  if (again < armed_.load()) {
    arm(again);
  }
}

bool Watcher::drain(Watch& watch) {
  return drainInto(watch.errorsFd_, watch.log_);
}

void Watcher::run() {
  std::array<epoll_event, EventsAtOnce> events{};
  while (true) {
    const int ready = epoll_wait(epoll_, events.data(), EventsAtOnce, -1);
    if (ending_.load()) {
      return;
    }
    if (ready <= 0) {
      continue;
    }
    std::lock_guard lock(mutex_);
    bool due = false;
    for (int i = 0; i < ready; ++i) {
      const std::uint64_t data = events[static_cast<std::size_t>(i)].data.u64;
      const auto kind = static_cast<Kind>(data & ((1U << KindBits) - 1));
      if (kind == Timer) {
        // Taken so that it is not seen again; set anew below.
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t taken = read(timer_, &expirations, sizeof expirations);
        due = true;
        continue;
      }
      const auto found = watches_.find(data >> KindBits);
      if (found == watches_.end()) {
        // Removed after the event came.
        continue;
      }
      Watch& watch = *found->second;
      if (kind == Exit) {
        watch.ended_.store(true);
        epoll_ctl(epoll_, EPOLL_CTL_DEL, watch.exitFd_, nullptr);
        due = true;
      } else if (!drain(watch)) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, watch.errorsFd_, nullptr);
      }
    }
    if (due) {
      look();
    }
  }
}

Watch::Watch(int exitFd, int errorsFd, PlayerLog* log, Watcher* watcher)
    : exitFd_(exitFd), errorsFd_(errorsFd), log_(log), watcher_(watcher), id_(watcher->nextId()) {}

std::unique_ptr<Watch> Watch::start(int exitFd, int errorsFd, PlayerLog* log) {
  if (exitFd < 0) {
    return nullptr;
  }
  std::lock_guard lock(watcherMutex());
  Watcher*& watcher = currentWatcher();
  const bool made = watcher == nullptr;
  if (made) {
    watcher = Watcher::make();
    if (watcher == nullptr) {
      return nullptr;
    }
  }
  std::unique_ptr<Watch> watch(new Watch(exitFd, errorsFd, log, watcher));
  watch->added_ = watcher->add(*watch);
  if (!watch->added_) {
    if (made) {
      delete watcher;
      watcher = nullptr;
    }
    return nullptr;
  }
  return watch;
}

Watch::~Watch() {
  if (!added_) {
    return;
  }
  std::lock_guard lock(watcherMutex());
  if (!watcher_->remove(*this)) {
    delete watcher_;
    currentWatcher() = nullptr;
  }
}

void Watch::wake() {
  // Sent to a host still waiting, or again to one woken that has not yet left its read (it
  // may have been woken just before it began it).
  for (int from : {Waiting, Woken}) {
    if (state_.compare_exchange_strong(from, Waking)) {
      syscall(SYS_tgkill, getpid(), thread_.load(), WakeSignal);
      state_.store(Woken);
      return;
    }
  }
}

void Watch::endWait() {
  int state = Waiting;
  if (state_.compare_exchange_strong(state, Idle)) {
    return;
  }
  // Woken, or about to be: once the wake-up is out, it is taken if it is still pending.
  while (true) {
    state = Woken;
    if (state_.compare_exchange_weak(state, Idle)) {
      break;
    }
    std::this_thread::yield();
  }
  sigset_t wakeOnly;
  sigemptyset(&wakeOnly);
  sigaddset(&wakeOnly, WakeSignal);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &wakeOnly, &before);
  const timespec now{0, 0};
  while (sigtimedwait(&wakeOnly, nullptr, &now) < 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool Watch::beginWait(Deadline deadline) {
  // A thread that blocks the wake-up signal could not be woken in its read.
  thread_local const bool unblocked = [] {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal);
    return pthread_sigmask(SIG_UNBLOCK, &wake, nullptr) == 0;
  }();
  static_cast<void>(unblocked);
  const std::int64_t at = nanosecondsOf(deadline);
  thread_.store(threadId());
  deadline_.store(at);
  state_.store(Waiting);
  // After the state: either the watcher sees this host waiting, or this host sees the end or
  // the timer as the watcher left them.
  if (ended_.load()) {
    endWait();
    return false;
  }
  watcher_->wakeBy(at);
  return true;
}

}  // namespace mill::external
