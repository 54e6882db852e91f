/*
 * Stores the calling thread's front end pointer without taking ownership.
 */
#include "platform/frontend.h"

namespace mill {

void installFrontEnd(FrontEnd* frontEnd) {
  front_end_slot::installed = frontEnd;
}

}  // namespace mill
