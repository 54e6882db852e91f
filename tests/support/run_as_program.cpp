/*
 * Runs test code on a thread of its own with a scripted front end installed there. runAsProgram
 * waits for the end and passes an exception on; returnsWithin gives up after a limit, and
 * answerWithin builds on it to bound one player call.
 */
#include <exception>
#include <future>
#include <memory>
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
      // An exception that left the thread function would end the whole test program.
      failure = std::current_exception();
    }
  });
  program.join();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

bool returnsWithin(std::chrono::milliseconds limit, std::function<void()> body) {
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  // Body and promise are moved in because a detached thread outlives this call.
  std::thread program([body = std::move(body), returned = std::move(returned)]() mutable {
    ScriptedFrontEnd frontEnd;
    installFrontEnd(&frontEnd);
    body();
    returned.set_value();
  });
  if (done.wait_for(limit) == std::future_status::timeout) {
    program.detach();
    return false;
  }
  program.join();
  return true;
}

BoundedAnswer answerWithin(PlayerProc player, BoardView view, std::int16_t moveNo,
                           std::uint8_t from, std::uint8_t to) {
  // Shared with the thread, so a late answer still has somewhere to go.
  const auto answer = std::make_shared<BoundedAnswer>();
  answer->returned = returnsWithin(std::chrono::seconds(1), [=] {
    std::uint8_t answerFrom = from;
    std::uint8_t answerTo = to;
    player(view, moveNo, answerFrom, answerTo);
    answer->from = answerFrom;
    answer->to = answerTo;
  });
  // After a timeout the thread may still be writing, so its fields are not read.
  return answer->returned ? *answer : BoundedAnswer{};
}

}  // namespace mill::test
