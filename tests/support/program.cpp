/*
 * Plays a key script through the roster's initialisation and the match host's main loop on a fresh
 * thread, and returns the front end's transcript.
 */
#include "support/program.h"

#include "host/match.h"
#include "platform/random.h"

namespace mill::test {

std::string transcriptOf(std::string_view keys, std::uint64_t seed) {
  ScriptedFrontEnd frontEnd;
  frontEnd.addKeys(keys);
  runAsProgram(frontEnd, [&] {
    const Roster& roster = builtInRoster();
    roster.initialiseModules();
    seedRandom(seed);
    MatchHost(roster).mainLoop();
  });
  return frontEnd.transcript();
}

}  // namespace mill::test
