// What the first bytes of a mesh file say before any reader sees it.
#pragma once

#include <filesystem>

#include "convert/mesh_format.h"
#include "platform/result.h"

namespace qv {

// An empty file, UTF-16 text (which the text formats' readers take for
// garbage), a 3MF that is no ZIP, a PLY header that never ends (assimp's
// reader loops on it): each refused with its cause.
Status check_mesh_head(const std::filesystem::path& source, const MeshFormat& format);

}  // namespace qv
