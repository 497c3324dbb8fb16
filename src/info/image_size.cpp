/*
 * Finds the pixel size of an encoded image by matching its leading signature and reading a few
 * fixed header fields. image_pixel_size picks the format from the bytes alone and hands the whole
 * view to one parser. The byte helpers index without a bounds check, so a parser must compare the
 * length first; raw numbers then pass through sized, which decides whether they count as a size.
 */
#include "info/image_size.h"

#include <cstdint>

namespace qv {
namespace {

// The uint8_t casts matter where char is signed: 0xFF would otherwise widen to 0xFFFFFFFF and
// swamp the other bytes.
std::uint32_t big32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
std::uint32_t big16(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 8 | std::uint8_t(b[at + 1]);
}
std::uint32_t little32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at + 3])) << 24 | std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 1])) << 8 | std::uint8_t(b[at]);
}
std::uint32_t little24(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint8_t(b[at]);
}

std::optional<PixelSize> sized(std::uint32_t width, std::uint32_t height) {
  // The cap of 2^30 keeps the casts to int in range.
  if (width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30) return std::nullopt;
  return PixelSize{int(width), int(height)};
}

std::optional<PixelSize> png(std::string_view b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return sized(big32(b, 16), big32(b, 20));
}

// The frame header (SOFn) holds the size; markers before it are skipped by
// their lengths. C4, C8 and CC share the range but are not frames.
std::optional<PixelSize> jpeg(std::string_view b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (std::uint8_t(b[at]) != 0xFF) return std::nullopt;
    const std::uint8_t marker = std::uint8_t(b[at + 1]);
    // Extra 0xFF bytes may pad a marker, so step one byte and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const std::uint32_t length = big16(b, at + 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      // The frame header stores height before width.
      return sized(big16(b, at + 7), big16(b, at + 5));
    }
    if (length < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PixelSize> ktx2(std::string_view b) {
  if (b.size() < 28) return std::nullopt;
  // A cube map or array keeps its face size here; a 1D texture has height 0.
  const std::uint32_t height = little32(b, 24);
  return sized(little32(b, 20), height == 0 ? 1 : height);
}

std::optional<PixelSize> webp(std::string_view b) {
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8 ") return sized(little32(b, 26) & 0x3FFF, (little32(b, 26) >> 16) & 0x3FFF);
  if (chunk == "VP8L") {
    // Two 14-bit fields packed from the lowest bit, both stored less one: 0x3FFF means 16384.
    const std::uint32_t bits = little32(b, 21);
    return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") return sized(little24(b, 24) + 1, little24(b, 27) + 1);
  return std::nullopt;
}

}  // namespace

std::optional<PixelSize> image_pixel_size(std::string_view b) {
  if (b.substr(0, 8) == "\x89PNG\r\n\x1A\n") return png(b);
  if (b.substr(0, 2) == "\xFF\xD8") return jpeg(b);
  if (b.substr(0, 12) == std::string_view("\xABKTX 20\xBB\r\n\x1A\n", 12)) return ktx2(b);
  if (b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return webp(b);
  return std::nullopt;
}

}  // namespace qv
