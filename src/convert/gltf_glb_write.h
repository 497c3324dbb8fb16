// The .glb container: a 12-byte header, the JSON chunk, the binary chunk.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace qv {

// Writes `json` and `bin` as one .glb at `path`, each chunk padded to four
// bytes as the container asks (JSON with spaces, binary with zeros).
Status write_glb(const std::filesystem::path& path, std::string_view json, std::string_view bin);

}  // namespace qv
