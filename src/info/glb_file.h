// A .glb read from disk no further than it needs: the 12-byte header and
// the first chunk's header are checked against the file's size before
// anything else is read, and the JSON must parse before the binary chunk
// is read. A huge file with a bad header costs a few bytes, not its size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "info/glb_header.h"
#include "platform/result.h"

namespace qv {

struct GlbFile {
  std::string bytes;            // the container as its header measures it
  std::uint64_t file_bytes = 0; // the file's size on disk
};

// The most of a .glb that is read into memory: its JSON chunk and the whole
// container. A header that declares more (a sparse file can hold 4 GB of
// nothing) is refused before anything is allocated for it.
constexpr std::uint64_t MAX_GLB_JSON_BYTES = 64ull << 20;
constexpr std::uint64_t MAX_GLB_BYTES = 1ull << 30;
// The container header and the first chunk's header.
constexpr std::size_t GLB_HEAD_BYTES = GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES;

// Why a .glb beginning with `head` (up to GLB_HEAD_BYTES of it), of which
// `length` bytes would be read, is refused: more than the caps above, by
// that length or by a JSON chunk within it. nullopt when within them, or
// when `head` is no .glb's (whoever reads it says what is wrong then).
std::optional<std::string> glb_over_cap(std::string_view head, std::uint64_t length);

Result<GlbFile> read_glb_file(const std::string& path);

}  // namespace qv
