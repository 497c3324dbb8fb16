#include "info/glb_header.h"

namespace qv {

std::optional<std::uint32_t> glb_stated_length(std::string_view header) {
  if (header.size() < GLB_HEADER_BYTES || !header.starts_with("glTF")) return std::nullopt;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(header[at])); };
  return byte(8) | (byte(9) << 8) | (byte(10) << 16) | (byte(11) << 24);
}

}  // namespace qv
