// The front end in the terminal: presents the screen the program shows before each wait for
// a key, and reads the keys, for as long as curses holds the terminal.
#pragma once

#include "frontends/pc_keys.h"
#include "frontends/terminal_colours.h"
#include "frontends/viewing.h"
#include "platform/frontend.h"

namespace mill {

class TerminalFrontEnd final : public FrontEnd {
 public:
  TerminalFrontEnd(bool unicode, Colours& colours, const Viewing& viewing = {})
      : unicode_(unicode), colours_(colours), viewing_(viewing) {}

  int readKey() override;
  bool keyWaiting() override;
  TimeOfDay timeOfDay() override { return systemTimeOfDay(); }
  void graphicsOpened() override;

 private:
  void present();
  void resize();
  // Waits up to `timeoutMs` (WaitForever: without limit) for a key and queues its codes;
  // false when none came in time.
  bool fetch(int timeoutMs);

  static constexpr int WaitForever = -1;

  bool unicode_;
  Colours& colours_;
  Viewing viewing_;
  PcKeys keys_;
};

}  // namespace mill
