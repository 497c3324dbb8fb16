/*
 * Passes bytes to the general size reader only if they begin with the eight-byte PNG signature;
 * failure at either step becomes "?x?" in the text form.
 */
#include "headless/png_header.h"

namespace qv {

std::optional<PixelSize> png_pixel_size(std::string_view png) {
  if (!png.starts_with("\x89PNG\r\n\x1a\n")) return std::nullopt;
  return image_pixel_size(png);
}

std::string describe_png_size(std::string_view png) {
  const std::optional<PixelSize> size = png_pixel_size(png);
  if (!size) return "?x?";
  return std::to_string(size->width) + "x" + std::to_string(size->height);
}

}  // namespace qv
