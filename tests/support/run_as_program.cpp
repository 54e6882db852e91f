#include <exception>
#include <thread>

#include "support/program.h"

namespace mill::test {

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

}  // namespace mill::test
