// Runs code as a whole program of its own: a fresh thread has fresh module state (the
// host's, the players', the generator's), with a scripted front end installed.
#pragma once

#include <chrono>
#include <functional>

#include "frontends/scripted.h"
#include "rules/board.h"

namespace mill::test {

// Runs `body` on a new thread with `frontEnd` installed there, and waits for it. An
// exception inside is rethrown here.
void runAsProgram(ScriptedFrontEnd& frontEnd, const std::function<void()>& body);

// Whether `body` returns within `limit`, run as a program of its own on a scripted front
// end, for code that could loop for ever. A body that does not return is left running on
// its thread until the test program ends, so it must own everything it uses.
bool returnsWithin(std::chrono::milliseconds limit, std::function<void()> body);

struct BoundedAnswer {
  bool returned = false;
  int from = 0;
  int to = 0;
};
// The answer of `player` to the view with the entry bytes `from` and `to`, or returned =
// false when it does not answer within a second.
BoundedAnswer answerWithin(PlayerProc player, BoardView view, std::int16_t moveNo,
                           std::uint8_t from, std::uint8_t to);

// The real program (the roster's module initialisations and the main loop) on a key script; the
// transcript of its text screens. The generator is seeded with `seed` after the initialisations.
std::string transcriptOf(std::string_view keys, std::uint64_t seed = 1);

}  // namespace mill::test
