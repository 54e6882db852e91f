#include "support/program.h"

#include <exception>
#include <thread>

#include "host/match.h"
#include "platform/random.h"

namespace mill::testing {

void runAsProgram(ScriptedFrontEnd& frontEnd, const std::function<void()>& body) {
  std::exception_ptr failure;
  std::thread program([&] {
    installFrontEnd(&frontEnd);
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  program.join();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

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
