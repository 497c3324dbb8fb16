// What a converted model depends on beside its own file: a .gltf's buffers
// and images, an OBJ's materials and textures. The cache key of such a
// format carries this stamp, so a changed side file is never answered
// from the cache with the model of the old one.
#pragma once

#include <filesystem>
#include <string>

namespace qv {

// A digest of the name, size and modification time of every file in the
// source's folder and the folders below it, two levels down. A folder too
// big to list (over 4096 entries) gives a stamp of this moment, so nothing
// is taken from the cache for it.
std::string side_files_stamp(const std::filesystem::path& source);

}  // namespace qv
