/*
 * Walks a PNG's chunks from the signature on and returns the text of the first matching tEXt
 * chunk, giving up at the pixel data, the end chunk or a length the bytes cannot hold.
 */
#include "headless/png_text.h"

#include <cstdint>

namespace qv {
namespace {

constexpr std::string_view SIGNATURE = "\x89PNG\r\n\x1a\n";
// Length, type and CRC around each chunk's data.
constexpr std::size_t FRAME = 12;

// Without the unsigned cast a byte of 0x80 or more could be sign-extended and overwrite the higher
// bytes.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<std::string> png_text(std::string_view png, std::string_view keyword) {
  if (!png.starts_with(SIGNATURE)) return std::nullopt;
  std::size_t at = SIGNATURE.size();
  while (png.size() - at >= FRAME) {
    const std::uint32_t length = big_endian(png, at);
    // The loop condition keeps this subtraction from wrapping.
    if (length > png.size() - at - FRAME) return std::nullopt;
    const std::string_view type = png.substr(at + 4, 4);
    const std::string_view data = png.substr(at + 8, length);
    if (type == "IEND" || type == "IDAT") return std::nullopt;  // the model page writes it before the pixels
    const std::size_t nul = data.find('\0');
    if (type == "tEXt" && nul != std::string_view::npos && data.substr(0, nul) == keyword) {
      return std::string(data.substr(nul + 1));
    }
    at += FRAME + length;
  }
  return std::nullopt;
}

}  // namespace qv
