/*
 * Both calls go straight to whichever front end is current.
 */
#include "platform/keyboard.h"

#include "platform/frontend.h"

namespace mill {

int readKey() {
  return frontEnd().readKey();
}

bool keyWaiting() {
  return frontEnd().keyWaiting();
}

}  // namespace mill
