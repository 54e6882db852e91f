// The terminal's session: taken over for the program, given back on every way out with the
// last text screen left on it.
#include "frontends/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "frontends/terminal_colours.h"
#include "frontends/terminal_front_end.h"
#include "frontends/terminal_signals.h"
#include "frontends/text_left_behind.h"
#include "platform/graphics.h"

namespace mill {

namespace {

// Long enough for the rest of an arrow key's sequence to arrive, short enough that a lone
// Esc is taken at once.
constexpr int EscapeSequenceMs = 25;
constexpr int NotATerminal = 1;
// How a shell reports a program ended by a signal, for when raising it again did not end it.
constexpr int ShellSignalStatus = 128;

// A terminal capability, or nullptr when the terminal has none.
const char* capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Writes the text screen's lines, with their colours, to the terminal's ordinary screen,
// where they stay after the program has ended.
void printTextScreen(const std::vector<std::vector<TerminalCell>>& lines, const Colours& colours) {
  const char* setForeground = colours.range() == ColourRange::None ? nullptr : capability("setaf");
  const char* bold = capability("bold");
  const char* plain = capability("sgr0");
  std::string out;
  for (const auto& line : lines) {
    int shownColour = -1;
    for (const TerminalCell& cell : line) {
      if (setForeground != nullptr && cell.foreground != shownColour) {
        if (plain != nullptr) {
          out += plain;
        }
        if (bold != nullptr && colours.needsBold(cell.foreground)) {
          out += bold;
        }
        out += tiparm(setForeground, colours.number(cell.foreground));
        shownColour = cell.foreground;
      }
      appendCharacter(out, cell.character);
    }
    if (shownColour >= 0 && plain != nullptr) {
      out += plain;
    }
    out += '\n';
  }
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

// The terminal in the program's modes for as long as it lives.
class CursesSession {
 public:
  explicit CursesSession(SCREEN* screen) : screen_(screen) {
    set_term(screen_);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscapeSequenceMs);
  }

  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;

  ~CursesSession() { end(nullptr); }

  // Gives the terminal back; `lastText`, when given, is left on its ordinary screen.
  void end(const std::function<void()>& lastText) {
    if (screen_ == nullptr) {
      return;
    }
    endwin();
    if (lastText) {
      lastText();
    }
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  SCREEN* screen_;
};

}  // namespace

int runInTerminal(const std::function<void()>& program, const Viewing& viewing) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs(
        "mill: standard input and output must be a terminal; start mill from a terminal "
        "window, without redirecting them\n",
        stderr);
    return NotATerminal;
  }
  std::setlocale(LC_ALL, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  int endedBy = 0;
  {
    const SignalCatcher catcher;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    std::optional<CursesSession> session;
    if (screen != nullptr) {
      session.emplace(screen);
    }
    // The board needs a terminal that can put the cursor anywhere.
    if (!session || capability("cup") == nullptr) {
      session.reset();
      const char* type = std::getenv("TERM");
      std::fprintf(stderr,
                   "mill: cannot drive a terminal of type '%s'; set TERM to this terminal's "
                   "type (for example xterm-256color)\n",
                   type != nullptr ? type : "");
      return NotATerminal;
    }
    Colours colours;
    TerminalFrontEnd terminal(unicode, colours, viewing);
    installFrontEnd(&terminal);
    try {
      program();
    } catch (const EndedBySignal& ended) {
      endedBy = ended.signal;
    } catch (...) {
      installFrontEnd(nullptr);
      throw;
    }
    installFrontEnd(nullptr);
    if (endedBy == 0) {
      endedBy = endingSignal();
    }
    const bool textShown = !graphicsOpen();
    session->end([&] {
      if (textShown) {
        printTextScreen(textLeftBehind(unicode), colours);
      }
    });
  }
  if (endedBy != 0) {
    // End the way the signal would have ended the program, now that the terminal is back.
    std::signal(endedBy, SIG_DFL);
    std::raise(endedBy);
    return ShellSignalStatus + endedBy;
  }
  return 0;
}

}  // namespace mill
