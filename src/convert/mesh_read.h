// A mesh file read through assimp into one scene, ready to be written as
// glTF: polygons triangulated, one primitive type per mesh, normals made
// where the file has none (or only zero ones), identical vertices joined.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/mesh_format.h"
#include "platform/result.h"

namespace Assimp {
class Importer;
}
struct aiScene;

namespace qv {

struct MeshScene {
  std::shared_ptr<Assimp::Importer> importer;  // owns the scene
  aiScene* scene = nullptr;
};

// Only the reader of `format` is tried, so a file that is not what its name
// says fails with that reader's reason instead of being read as something
// else; the reader opens no file outside the model's folder.
// What had to be mended goes into `problems`.
Result<MeshScene> read_mesh_scene(const std::filesystem::path& source, const MeshFormat& format,
                                  std::vector<std::string>& problems);

}  // namespace qv
