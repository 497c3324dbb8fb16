// The 12 bytes a .glb begins with: "glTF", the container's version and its
// length, little-endian. The one reading of them for the watcher, the
// content route and the MCP server's look at a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

inline constexpr std::size_t GLB_HEADER_BYTES = 12;

// The length the header states, or nullopt when `header` is shorter than
// GLB_HEADER_BYTES or does not begin with "glTF".
std::optional<std::uint32_t> glb_stated_length(std::string_view header);

}  // namespace qv
