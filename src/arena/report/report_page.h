// The page's markup, style and script, built into the program from the files in report/:
// the page up to the place of its data, and from there to the end.
#pragma once

#include <string_view>

namespace mill::arena {

std::string_view reportPageHead();
std::string_view reportPageTail();

}  // namespace mill::arena
