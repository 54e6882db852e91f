// The seam between the platform and whatever shows the screens and reads the keys.
//
// The platform keeps the picture itself (the 320 x 200 framebuffer and the 80 x 25 text
// screen); a front end only presents it, reads keys and tells the time. Host and players
// use only the platform operations built on top of it, never a front end itself.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace mill {

class FrontEnd {
 public:
  FrontEnd() = default;
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;
  virtual ~FrontEnd() = default;

  // One PC key code, waiting for it. An extended key is delivered as 0 and then its scan
  // code on the next call. The front end presents the current screen before it waits.
  virtual int readKey() = 0;
  // Whether a key code is already waiting, without consuming it.
  virtual bool keyWaiting() = 0;
  virtual TimeOfDay timeOfDay() = 0;

  // Notifications; a front end that only presents on readKey can ignore them.
  virtual void graphicsOpened() {}
  virtual void graphicsClosed() {}
  virtual void textCleared() {}
  virtual void textWritten(std::string_view /*text*/, int /*attribute*/) {}
  virtual void speakerSilenced() {}

  // Set while nobody attends the keyboard: every key read is UnattendedKey, none is ever
  // waiting, and a read does nothing but step this clock. The platform's key reads then do
  // that themselves, without calling readKey or keyWaiting (a headless host reads a key
  // after every move). Null for a front end that wants every read.
  VirtualClock* unattendedClock() const { return unattendedClock_; }
  static constexpr int UnattendedKey = ' ';

 protected:
  void setUnattendedClock(VirtualClock* clock) { unattendedClock_ = clock; }

 private:
  VirtualClock* unattendedClock_ = nullptr;
};

// The front end of the calling thread. Every thread that runs the program installs its own.
void installFrontEnd(FrontEnd* frontEnd);
inline FrontEnd& frontEnd();

namespace front_end_slot {
// Read inline: the host asks the front end for a key after every move.
inline constinit thread_local FrontEnd* installed = nullptr;
}  // namespace front_end_slot

// Whether the calling thread has a front end (a player object may be used without one).
inline bool frontEndInstalled() {
  return front_end_slot::installed != nullptr;
}

inline FrontEnd& frontEnd() {
  assert(front_end_slot::installed != nullptr &&
         "a front end must be installed before the platform is used");
  return *front_end_slot::installed;
}

}  // namespace mill
