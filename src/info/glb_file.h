// A .glb read from disk no further than it needs: the 12-byte header and
// the first chunk's header are checked against the file's size before
// anything else is read, and the JSON must parse before the binary chunk
// is read. A huge file with a bad header costs a few bytes, not its size.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace qv {

struct GlbFile {
  std::string bytes;            // the container as its header measures it
  std::uint64_t file_bytes = 0; // the file's size on disk
};

Result<GlbFile> read_glb_file(const std::string& path);

}  // namespace qv
