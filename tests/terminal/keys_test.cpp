// What the terminal's input becomes as PC key codes: an Esc alone, Esc pressed twice at once,
// Alt with a key (Esc and the key at once), sequences the terminal's description does not
// name, and the keys curses names.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

// curses.h reads this macro while it is being included, so the definition has to stand above that
// line; set afterwards it has no effect on the wide-character declarations.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "frontends/terminal_keys.h"

namespace mill {
namespace {

constexpr wint_t Esc = 0x1B;

// The first member tells a character (false) from a key that curses names (true). The number alone
// is not enough: KEY_UP is 259, which is also the value of a letter outside ASCII.
CursesInput character(wint_t value) {
  return {false, value};
}
CursesInput key(int code) {
  return {true, static_cast<wint_t>(code)};
}

// Input as it arrives: each burst at once, with time between the bursts.
using Bursts = std::vector<std::vector<CursesInput>>;

// One PcKeys serves all bursts of a case, while each call starts with a new one, so no codes carry
// over from one case to the next.
std::vector<int> codesOf(const Bursts& bursts) {
  PcKeys keys;
  std::vector<int> codes;
  for (const auto& burst : bursts) {
    std::deque<CursesInput> arrived(burst.begin(), burst.end());
    // An empty result means that nothing more has arrived for now, which is how a lone Esc is told
    // from Alt with a key. The queue is captured by reference, so what queueKey draws through next
    // is gone for the loop below as well.
    const NextInput next = [&]() -> std::optional<CursesInput> {
      if (arrived.empty()) {
        return std::nullopt;
      }
      const CursesInput input = arrived.front();
      arrived.pop_front();
      return input;
    };
    // One pass can use up several inputs: for Esc and 'a' in one burst the loop takes Esc and
    // queueKey takes the 'a'. Input left in the queue begins the next pass.
    while (const auto input = next()) {
      const bool queued = queueKey(*input, next, keys);
      EXPECT_EQ(queued, !keys.empty()) << "whether a key was queued";
      // Emptying the queue on each pass lets the check above speak of the latest input alone. A
      // key can give two codes, KeyExtended and then a second number.
      while (!keys.empty()) {
        codes.push_back(keys.take());
      }
    }
  }
  return codes;
}

TEST(TerminalKeysTest, TurnsInputIntoPcKeyCodes) {
  struct Case {
    const char* name;
    Bursts bursts;
    std::vector<int> codes;
  };
  // Inner braces are one burst. In Esc, Esc, 'x' the first Esc stands alone and the second joins
  // the 'x', giving KeyEsc, KeyExtended, 45. The unnamed sequence is swallowed up to its closing
  // 'F', so only the '6' after it yields a code. In the last case KEY_RESIZE and F13 add nothing:
  // nine inputs give the codes of seven keys.
  const std::vector<Case> cases{
      {"a lone Esc", {{character(Esc)}}, {KeyEsc}},
      {"two Esc presses at once", {{character(Esc), character(Esc)}}, {KeyEsc, KeyEsc}},
      {"three at once",
       {{character(Esc), character(Esc), character(Esc)}},
       {KeyEsc, KeyEsc, KeyEsc}},
      {"Esc, then Esc a moment later", {{character(Esc)}, {character(Esc)}}, {KeyEsc, KeyEsc}},
      {"Esc, then a letter a moment later", {{character(Esc)}, {character('a')}}, {KeyEsc, 'a'}},
      {"Alt with a letter", {{character(Esc), character('a')}}, {KeyExtended, 30}},
      {"Alt with a capital", {{character(Esc), character('A')}}, {KeyExtended, 30}},
      {"Alt with letters of each row",
       {{character(Esc), character('p')},
        {character(Esc), character('l')},
        {character(Esc), character('z')},
        {character(Esc), character('m')}},
       {KeyExtended, 25, KeyExtended, 38, KeyExtended, 44, KeyExtended, 50}},
      {"Alt with digits, '-' and '='",
       {{character(Esc), character('1')},
        {character(Esc), character('6')},
        {character(Esc), character('0')},
        {character(Esc), character('-')},
        {character(Esc), character('=')}},
       {KeyExtended, 120, KeyExtended, 125, KeyExtended, 129, KeyExtended, 130, KeyExtended, 131}},
      {"Alt with a key that has no code with Alt", {{character(Esc), character(',')}}, {}},
      {"Alt with Enter", {{character(Esc), character('\r')}}, {}},
      {"Alt with a key curses names", {{character(Esc), key(KEY_UP)}}, {}},
      {"Esc, then Alt with a letter, at once",
       {{character(Esc), character(Esc), character('x')}},
       {KeyEsc, KeyExtended, 45}},
      {"a control sequence no key is named for, then a digit",
       {{character(Esc), character('['), character('1'), character(';'), character('5'),
         character('F'), character('6')}},
       {'6'}},
      {"Alt with '['", {{character(Esc), character('[')}}, {}},
      {"Esc 'O' and a byte", {{character(Esc), character('O'), character('P')}}, {}},
      {"Alt with a capital O", {{character(Esc), character('O')}}, {KeyExtended, 24}},
      {"characters", {{character('a'), character('6'), character(' ')}}, {'a', '6', ' '}},
      {"Enter and Backspace as characters",
       {{character('\r')}, {character('\n')}, {character(0x7F)}},
       {KeyEnter, KeyEnter, KeyBackspace}},
      {"a character outside ASCII", {{character(0xE9)}}, {}},
      {"keys curses names",
       {{key(KEY_UP)},
        {key(KEY_F(1))},
        {key(KEY_F(10))},
        {key(KEY_F(12))},
        {key(KEY_DC)},
        {key(KEY_BACKSPACE)},
        {key(KEY_ENTER)},
        {key(KEY_RESIZE)},
        {key(KEY_F(13))}},
       {KeyExtended, ScanUp, KeyExtended, 59, KeyExtended, 68, KeyExtended, 134, KeyExtended, 83,
        KeyBackspace, KeyEnter}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(codesOf(test.bursts), test.codes) << test.name;
  }
}

}  // namespace
}  // namespace mill
