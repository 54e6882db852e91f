#include "platform/frontend.h"

#include <cassert>

namespace mill {

namespace {

thread_local FrontEnd* installed = nullptr;

}  // namespace

void installFrontEnd(FrontEnd* frontEnd) {
  installed = frontEnd;
}

FrontEnd& frontEnd() {
  assert(installed != nullptr && "a front end must be installed before the platform is used");
  return *installed;
}

}  // namespace mill
