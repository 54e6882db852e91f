// Brings a worker thread back from a player that never returns. Players are plain
// procedures on arrays, without locks or allocation, and the host resets everything a game
// uses when the next one starts, so leaving a stuck call by a jump loses nothing that
// matters; the game it belonged to is recorded as stopped.
#pragma once

#include <pthread.h>

#include <functional>

namespace mill::arena {

// Once per process, before any thread is stopped.
void installStallHandler();

// Runs `body` on the calling thread: true when it returned, false when stopStalled brought
// the thread back out of it.
bool runStoppable(const std::function<void()>& body);

// From any other thread: makes the runStoppable body on `thread` give up. Does nothing when
// that thread is not inside one.
void stopStalled(pthread_t thread);

}  // namespace mill::arena
