/*
 * Passes the silencing request on to the current front end.
 */
#include "platform/speaker.h"

#include "platform/frontend.h"

namespace mill {

void silenceSpeaker() {
  frontEnd().speakerSilenced();
}

}  // namespace mill
