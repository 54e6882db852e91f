/*
 * Turns a framebuffer of palette indices into an RGB PNG and back through libpng's png_image
 * calls. Writing expands each index to three colour bytes; reading looks each colour up in the
 * same palette. Reading demands the exact screen size and exact colours, and gives nothing at all
 * rather than a partly filled framebuffer.
 */
#include "frontends/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "frontends/palette.h"

namespace mill {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool writePng(const std::string& path, const Framebuffer& pixels) {
  std::vector<png_byte> rgb(static_cast<std::size_t>(ScreenWidth) * ScreenHeight * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // The mask keeps the index within 0 to 3: a pixel of 5 is written as colour 1.
    const Rgb& colour = PaletteRgb[pixels[i] & 3];
    rgb[i * 3] = colour.red;
    rgb[i * 3 + 1] = colour.green;
    rgb[i * 3 + 2] = colour.blue;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = ScreenWidth;
  image.height = ScreenHeight;
  image.format = PNG_FORMAT_RGB;
  const bool written =
      png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), ScreenWidth * 3, nullptr) != 0;
  png_image_free(&image);
  return written;
}

std::optional<Framebuffer> readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return std::nullopt;
  }
  // Checked before the buffer is sized, as the loop below indexes it by framebuffer pixel. The
  // read has begun, so leaving here has to free the image.
  if (image.width != ScreenWidth || image.height != ScreenHeight) {
    png_image_free(&image);
    return std::nullopt;
  }
  // Set after the header is read, which fills in the file's own format; libpng then converts to
  // three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  Framebuffer pixels{};
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    bool known = false;
    for (std::size_t index = 0; index < PaletteRgb.size(); ++index) {
      const Rgb& colour = PaletteRgb[index];
      if (rgb[i * 3] == colour.red && rgb[i * 3 + 1] == colour.green &&
          rgb[i * 3 + 2] == colour.blue) {
        pixels[i] = static_cast<std::uint8_t>(index);
        known = true;
        break;
      }
    }
    // One colour that is off by a single step rejects the whole picture.
    if (!known) {
      return std::nullopt;
    }
  }
  return pixels;
}

}  // namespace mill
