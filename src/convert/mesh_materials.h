// assimp's materials as glTF's metallic-roughness ones, with the images they
// use packed into the .glb.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <tiny_gltf.h>

struct aiScene;

namespace qv {

// One glTF material per assimp material, same index. Metallic 0 and
// roughness 0.5 unless the file says otherwise: a plain colour reads as
// plastic, not as dark metal. Images come from inside the file or from
// `folder`; any other is dropped with a line in `problems`.
void add_materials(tinygltf::Model& model, const aiScene& scene, const std::filesystem::path& folder,
                   std::vector<std::string>& problems);

}  // namespace qv
