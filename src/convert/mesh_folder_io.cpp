/*
 * Decides which paths a reader may open: the source file itself, or a path that within_folder
 * accepts.
 */
#include "convert/mesh_folder_io.h"

#include <system_error>

#include "convert/gltf_side_file.h"

namespace qv {

bool FolderIO::allowed(const char* file) const {
  std::error_code ec;
  const std::filesystem::path path(file);
  if (std::filesystem::equivalent(path, source_, ec)) return true;
  return within_folder(folder_, std::filesystem::absolute(path, ec));
}

}  // namespace qv
