// The window's keys as PC key codes, from what SDL reports of a key going down and of the
// text that it types.
#pragma once

#include <SDL.h>

#include <string_view>

#include "frontends/pc_keys.h"

namespace mill {

// The key codes of a key going down; true when the text this press types is to be dropped.
bool translateKeyDown(const SDL_Keysym& keysym, PcKeys& codes);

// Text input is UTF-8; the PC's key codes cover only ASCII, so other characters are dropped.
void translateText(std::string_view text, PcKeys& codes);

}  // namespace mill
