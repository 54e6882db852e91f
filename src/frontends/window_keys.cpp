#include "frontends/window_keys.h"

#include <SDL.h>

#include <array>
#include <string_view>

#include "frontends/pc_keys.h"
#include "platform/keyboard.h"

namespace mill {

namespace {

// Printable characters arrive as text input, in the keyboard's layout and with shift and caps
// lock applied. The keys below type no text and are read from their key-down events.
struct PlainKey {
  SDL_Keycode key;
  int code;
};

constexpr std::array PlainKeys{
    PlainKey{SDLK_RETURN, KeyEnter},        PlainKey{SDLK_RETURN2, KeyEnter},
    PlainKey{SDLK_KP_ENTER, KeyEnter},      PlainKey{SDLK_ESCAPE, KeyEsc},
    PlainKey{SDLK_BACKSPACE, KeyBackspace}, PlainKey{SDLK_TAB, KeyTab},
};

// Extended keys: 0, then the PC's scan code.
struct ExtendedKey {
  SDL_Keycode key;
  int scanCode;
};

// clang-format off
constexpr std::array ExtendedKeys{
    ExtendedKey{SDLK_F1, functionKeyScanCode(1)},   ExtendedKey{SDLK_F2, functionKeyScanCode(2)},
    ExtendedKey{SDLK_F3, functionKeyScanCode(3)},   ExtendedKey{SDLK_F4, functionKeyScanCode(4)},
    ExtendedKey{SDLK_F5, functionKeyScanCode(5)},   ExtendedKey{SDLK_F6, functionKeyScanCode(6)},
    ExtendedKey{SDLK_F7, functionKeyScanCode(7)},   ExtendedKey{SDLK_F8, functionKeyScanCode(8)},
    ExtendedKey{SDLK_F9, functionKeyScanCode(9)},   ExtendedKey{SDLK_F10, functionKeyScanCode(10)},
    ExtendedKey{SDLK_F11, functionKeyScanCode(11)}, ExtendedKey{SDLK_F12, functionKeyScanCode(12)},
    ExtendedKey{SDLK_HOME, ScanHome},     ExtendedKey{SDLK_UP, ScanUp},
    ExtendedKey{SDLK_PAGEUP, ScanPageUp}, ExtendedKey{SDLK_LEFT, ScanLeft},
    ExtendedKey{SDLK_RIGHT, ScanRight},   ExtendedKey{SDLK_END, ScanEnd},
    ExtendedKey{SDLK_DOWN, ScanDown},     ExtendedKey{SDLK_PAGEDOWN, ScanPageDown},
    ExtendedKey{SDLK_INSERT, ScanInsert}, ExtendedKey{SDLK_DELETE, ScanDelete},
};

// With num lock off the keypad is a second set of these keys; with it on, its keys type digits.
constexpr std::array KeypadKeys{
    ExtendedKey{SDLK_KP_7, ScanHome},     ExtendedKey{SDLK_KP_8, ScanUp},
    ExtendedKey{SDLK_KP_9, ScanPageUp},   ExtendedKey{SDLK_KP_4, ScanLeft},
    ExtendedKey{SDLK_KP_6, ScanRight},    ExtendedKey{SDLK_KP_1, ScanEnd},
    ExtendedKey{SDLK_KP_2, ScanDown},     ExtendedKey{SDLK_KP_3, ScanPageDown},
    ExtendedKey{SDLK_KP_0, ScanInsert},   ExtendedKey{SDLK_KP_PERIOD, ScanDelete},
};
// clang-format on

constexpr unsigned char FirstPrintable = ' ';
constexpr unsigned char LastPrintable = '~';

template <typename Table>
const typename Table::value_type* findKey(const Table& table, SDL_Keycode key) {
  for (const auto& entry : table) {
    if (entry.key == key) {
      return &entry;
    }
  }
  return nullptr;
}

// The character that the key at this place on the keyboard types on a US keyboard: the PC's
// scan codes name places, whatever the layout.
char usCharacterAt(SDL_Scancode place) {
  if (place >= SDL_SCANCODE_A && place <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (place - SDL_SCANCODE_A));
  }
  if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_9) {
    return static_cast<char>('1' + (place - SDL_SCANCODE_1));
  }
  switch (place) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    default:
      return '\0';
  }
}

// A key that types a character, pressed with the left Alt: the letters, digits, '-' and '='
// are extended keys then, and no key types text. The right Alt is left out: on the layouts
// of many countries it is AltGr, which types characters.
bool typedWithAlt(const SDL_Keysym& keysym) {
  const bool typewriterKey = usCharacterAt(keysym.scancode) != '\0' ||
                             (keysym.sym >= FirstPrintable && keysym.sym <= LastPrintable);
  return typewriterKey && (keysym.mod & KMOD_LALT) != 0 && (keysym.mod & KMOD_CTRL) == 0;
}

}  // namespace

bool translateKeyDown(const SDL_Keysym& keysym, PcKeys& codes) {
  if (typedWithAlt(keysym)) {
    if (const auto scanCode = altScanCode(usCharacterAt(keysym.scancode))) {
      codes.pushExtended(*scanCode);
    }
    return true;
  }
  if (const auto* plain = findKey(PlainKeys, keysym.sym)) {
    codes.push(plain->code);
    return false;
  }
  const ExtendedKey* extended = findKey(ExtendedKeys, keysym.sym);
  if (extended == nullptr && (keysym.mod & KMOD_NUM) == 0) {
    extended = findKey(KeypadKeys, keysym.sym);
  }
  if (extended != nullptr) {
    codes.pushExtended(extended->scanCode);
  }
  return false;
}

void translateText(std::string_view text, PcKeys& codes) {
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= FirstPrintable && byte <= LastPrintable) {
      codes.push(byte);
    }
  }
}

}  // namespace mill
