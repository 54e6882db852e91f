// The PC speaker; the program only ever silences it.
#pragma once

namespace mill {

void silenceSpeaker();

}  // namespace mill
