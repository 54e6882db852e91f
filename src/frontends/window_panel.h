// The panel for the people watching as the window draws it over the window's pixels: the
// rings on the marked points, and the panel's column or its caption in the 8 x 8 font.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/viewing.h"
#include "frontends/window_layout.h"

namespace mill {

// Draws the panel into `pixels`, the window's `width` x `height` pixels, where `layout` puts it.
void drawPanel(std::vector<std::uint32_t>& pixels, const SidePanel& panel,
               const WindowLayout& layout, int width, int height);

}  // namespace mill
