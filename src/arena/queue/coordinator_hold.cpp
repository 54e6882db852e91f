// The coordinator's place on the queue: its hold on the run, so that only one coordinates
// it at a time, the run put on the queue, and the word that it is over.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "arena/queue/coordinator.h"
#include "arena/run/signals.h"
#include "io/message_text.h"

namespace mill::arena::queue {

namespace {

// How long a coordinator's hold on its run lasts unrenewed, at most: one started again
// after a crash waits that long for the old hold to lapse.
constexpr std::chrono::milliseconds MaxHold = std::chrono::seconds(10);
// How long the stop signal stays for workers that come late.
constexpr int StopSeconds = 3600;

std::string holdToken() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::random_device random;
  return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(random());
}

}  // namespace

void Coordinator::holdRun() {
  holdToken_ = holdToken();
  const auto hold = std::min<std::chrono::milliseconds>(options_.claimTimeout, MaxHold);
  bool told = false;
  while (true) {
    const Reply reply = redis_.command(
        {"SET", keys_.coordinator(), holdToken_, "NX", "PX", std::to_string(hold.count())});
    if (reply.kind == Reply::Kind::Status) {
      heldAt_ = Redis::Clock::now();
      return;
    }
    if (!told) {
      std::fprintf(stderr,
                   "mill-arena: another coordinator holds run %s on the queue; waiting for it "
                   "to let go\n",
                   keys_.id.c_str());
      told = true;
    }
    if (interruptRequests() > 0) {
      throw QueueLost("stopped while waiting for another coordinator of the run");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void Coordinator::renewHold() {
  const auto hold = std::min<std::chrono::milliseconds>(options_.claimTimeout, MaxHold);
  const auto now = Redis::Clock::now();
  if (now - heldAt_ < hold / 4) {
    return;
  }
  const std::string lasts = std::to_string(hold.count());
  const Reply held = redis_.command({"GET", keys_.coordinator()});
  // A hold that lapsed while the queue was away is taken again, unless another coordinator
  // took it meanwhile.
  const bool ours =
      held.kind == Reply::Kind::Text
          ? held.text == holdToken_
          : redis_.command({"SET", keys_.coordinator(), holdToken_, "NX", "PX", lasts}).kind ==
                Reply::Kind::Status;
  if (!ours) {
    throw QueueLost("another coordinator took run " + keys_.id +
                    " over while this one was held up");
  }
  redis_.command({"PEXPIRE", keys_.coordinator(), lasts});
  heldAt_ = now;
}

void Coordinator::putRunOnQueue() {
  redis_.command({"HSET", keys_.run(), "line", runLine(plan_), "claim",
                  std::to_string(options_.claimTimeout.count()), "limits",
                  limitsText(options_.limits)});
  // Both streams made here, so that a worker's late result never makes one again after
  // the run has left the queue.
  for (const std::string& stream : {keys_.chunks(), keys_.results()}) {
    const Reply group = redis_.command({"XGROUP", "CREATE", stream, WorkerGroup, "0", "MKSTREAM"});
    if (group.isError() && !group.text.starts_with("BUSYGROUP")) {
      throw QueueLost("the queue refused the run's streams: " + io::escapedText(group.text));
    }
  }
  redis_.command({"SET", CurrentRunKey, keys_.id});
  redis_.command({"XADD", RunsStartedKey, "MAXLEN", "~", RunsStartedKept, "*", "run", keys_.id});
}

void Coordinator::leave() {
  redis_.command({"SET", keys_.stop(), "1", "EX", std::to_string(StopSeconds)});
  // Still the queue's run, until another takes its place: a worker that comes late finds it
  // over and leaves.
  const Reply current = redis_.command({"GET", CurrentRunKey});
  if (current.kind == Reply::Kind::Text && current.text == keys_.id) {
    redis_.command({"EXPIRE", CurrentRunKey, std::to_string(StopSeconds)});
  }
  // The word that it started has woken every worker waiting then.
  redis_.command({"DEL", keys_.chunks(), keys_.results(), keys_.run(), RunsStartedKey});
  redis_.command({"DEL", keys_.coordinator()});
}

}  // namespace mill::arena::queue
