#include "headless/png_header.h"

#include <cstdint>

namespace qv {
namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
constexpr std::string_view HEADER_CHUNK = "IHDR";

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<PixelSize> png_pixel_size(std::string_view png) {
  if (png.size() < 24 || !png.starts_with(PNG_SIGNATURE) || png.substr(12, 4) != HEADER_CHUNK) return std::nullopt;
  const std::uint32_t width = be32(png, 16);
  const std::uint32_t height = be32(png, 20);
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::string describe_png_size(std::string_view png) {
  const std::optional<PixelSize> size = png_pixel_size(png);
  if (!size) return "?x?";
  return std::to_string(size->width) + "x" + std::to_string(size->height);
}

}  // namespace qv
