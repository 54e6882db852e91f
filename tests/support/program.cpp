#include "support/program.h"

#include "host/match.h"
#include "platform/random.h"

namespace mill::testing {

std::string transcriptOf(std::string_view keys, std::uint64_t seed) {
  ScriptedFrontEnd frontEnd;
  frontEnd.addKeys(keys);
  runAsProgram(frontEnd, [&] {
    initialiseModules();
    seedRandom(seed);
    mainLoop();
  });
  return frontEnd.transcript();
}

}  // namespace mill::testing
