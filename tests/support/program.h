// Runs code as a whole program of its own: a fresh thread has fresh module state (the
// host's, the players', the generator's), with a scripted front end installed.
#pragma once

#include <functional>

#include "frontends/scripted.h"

namespace mill::test {

// Runs `body` on a new thread with `frontEnd` installed there, and waits for it. An
// exception inside is rethrown here.
void runAsProgram(ScriptedFrontEnd& frontEnd, const std::function<void()>& body);

// The real program (the roster's module initialisations and the main loop) on a key script; the transcript
// of its text screens. The generator is seeded with `seed` after the initialisations.
std::string transcriptOf(std::string_view keys, std::uint64_t seed = 1);

}  // namespace mill::test
