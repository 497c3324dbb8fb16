// The fixed headers of a .glb: the 12 bytes it begins with ("glTF", the
// container's version and its length) and the 8 before each chunk (its
// length and type), all little-endian. The one reading of them for the
// readers of a whole .glb, the watcher, the content route and the MCP
// server's look at a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

inline constexpr std::size_t GLB_HEADER_BYTES = 12;
inline constexpr std::size_t GLB_CHUNK_HEADER_BYTES = 8;

struct GlbHeader {
  std::uint32_t version = 0;
  std::uint32_t length = 0;  // of the whole container, this header included
};

struct GlbChunkHeader {
  std::uint32_t length = 0;  // of the chunk's data, after this header
  std::string_view type;     // "JSON", "BIN\0" or another
};

// Whether `bytes` begins with "glTF".
bool begins_as_glb(std::string_view bytes);

// The container header, or nullopt when `bytes` is shorter than
// GLB_HEADER_BYTES or does not begin with "glTF".
std::optional<GlbHeader> read_glb_header(std::string_view bytes);

// The length the container header states (read_glb_header's).
std::optional<std::uint32_t> glb_stated_length(std::string_view header);

// The chunk header at offset `at`, or nullopt when `bytes` ends before it does.
std::optional<GlbChunkHeader> read_glb_chunk_header(std::string_view bytes, std::size_t at);

// The first chunk's data when `glb` begins with "glTF", that chunk is the
// JSON chunk, and the length its header gives lies inside `glb`.
std::optional<std::string_view> glb_json_chunk(std::string_view glb);

}  // namespace qv
