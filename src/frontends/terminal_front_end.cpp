/*
 * Draws the program's current screen through curses and turns terminal input into queued key
 * codes. readKey presents the screen and then waits in fetch, the one place that reads input,
 * handles resizes and notices signals. A signal or a lost terminal leaves as an exception, which
 * unwinds the program up to runInTerminal. Keys queued by one fetch are handed out one by one by
 * later reads.
 */
#include "frontends/terminal_front_end.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "frontends/terminal_keys.h"
#include "frontends/terminal_picture.h"
#include "frontends/terminal_signals.h"
#include "platform/graphics.h"

namespace mill {

int TerminalFrontEnd::readKey() {
  throwIfEnding();
  present();
  // Pacing is asked only when no key is queued, so earlier presses come first. It waits through
  // fetch, which keeps resizes and signals working meanwhile.
  if (keys_.empty() &&
      viewing_.paceWentBy([this](int milliseconds) { return fetch(milliseconds); })) {
    return KeyPacer::Key;
  }
  while (keys_.empty()) {
    fetch(WaitForever);
  }
  return keys_.take();
}

void TerminalFrontEnd::graphicsOpened() {
  viewing_.graphicsOpened();
}

bool TerminalFrontEnd::keyWaiting() {
  throwIfEnding();
  const int wait = keys_.keyTestWaitMilliseconds();
  // Cheapest test first: a queued key, then input that has already arrived, and only then the wait
  // that keys_ asks for.
  return !keys_.empty() || fetch(0) || (wait > 0 && fetch(wait));
}

void TerminalFrontEnd::present() {
  const CellDetail detail = unicode_ ? CellDetail::Braille : CellDetail::Blocks;
  const TerminalPicture picture = !graphicsOpen() ? drawTextScreen(COLS, LINES, unicode_)
                                  : viewing_.panel != nullptr
                                      ? drawWatchedScreen(COLS, LINES, detail, *viewing_.panel)
                                      : drawGraphicsScreen(COLS, LINES, detail);
  for (int row = 0; row < picture.rows; ++row) {
    for (int column = 0; column < picture.columns; ++column) {
      const TerminalCell& cell = picture.at(column, row);
      attr_t attributes = A_NORMAL;
      short pair = 0;
      colours_.style(cell, attributes, pair);
      // setcchar takes a terminated wide string, hence the second element.
      const std::array<wchar_t, 2> text{static_cast<wchar_t>(cell.character), L'\0'};
      cchar_t shown{};
      setcchar(&shown, text.data(), attributes, pair, nullptr);
      mvwadd_wch(stdscr, row, column, &shown);
    }
  }
  if (picture.cursorRow >= 0) {
    curs_set(1);
    wmove(stdscr, picture.cursorRow, picture.cursorColumn);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
}

void TerminalFrontEnd::resize() {
  winsize size{};
  // If the size is unknown or zero, curses keeps its old one, but the screen is still redrawn.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // The terminal may have rearranged what it showed; draw every cell afresh.
  clearok(curscr, TRUE);
  present();
}

bool TerminalFrontEnd::fetch(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // WaitForever is -1, so it is raised to 0 here; the deadline is not used in that case.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // Input that has already arrived, without waiting.
  const auto next = []() -> std::optional<CursesInput> {
    wint_t key = 0;
    const int status = wget_wch(stdscr, &key);
    if (status == ERR) {
      return std::nullopt;
    }
    return CursesInput{status == KEY_CODE_YES, key};
  };
  while (true) {
    throwIfEnding();
    if (takeResize()) {
      resize();
    }
    if (const auto input = next()) {
      // Input that yields no key code goes round again at once, against the same deadline.
      // queueKey is given `next` so that it can read on in a longer sequence.
      if (queueKey(*input, next, keys_)) {
        return true;
      }
      continue;
    }
    int wait = WaitForever;
    if (timeoutMs != WaitForever) {
      // Worked out afresh each round, so that a resize does not lengthen the wait: 10 ms into a
      // wait of 25, at most 15 remain. Input is tried before this test, so a timeout of 0 still
      // takes a key that has arrived.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return false;
      }
      wait = static_cast<int>(left.count());
    }
    // The second descriptor lets a signal end the poll; the top of the loop then acts on it. An
    // interrupted poll leaves revents at zero and simply goes round.
    std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {signalWakeDescriptor(), POLLIN, 0}}};
    if (poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) {
      throw EndedBySignal{SIGHUP};
    }
    // Emptied here, or the next poll would return at once.
    if ((watched[1].revents & POLLIN) != 0) {
      drainWakes();
    }
    if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // The terminal has gone away.
      throw EndedBySignal{SIGHUP};
    }
  }
}

}  // namespace mill
