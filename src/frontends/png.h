// The framebuffer as a PNG file, for snapshots and for looking at a picture.
#pragma once

#include <optional>
#include <string>

#include "platform/graphics.h"

namespace mill {

// Writes the picture with the palette's colours; false when the file cannot be written.
bool writePng(const std::string& path, const Framebuffer& pixels);
// Reads a 320 x 200 PNG whose colours are the palette's; nothing when it is not one.
std::optional<Framebuffer> readPng(const std::string& path);

}  // namespace mill
