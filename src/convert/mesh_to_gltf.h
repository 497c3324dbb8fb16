// An assimp scene as a glTF model: the node tree with its names and
// transforms, one glTF mesh per distinct set of meshes a node draws,
// triangles, lines and points as their own primitive modes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <tiny_gltf.h>

struct aiScene;

namespace qv {

// `root_name` names the root where assimp made its name up. What had to be
// mended or left out goes into `problems`.
tinygltf::Model scene_to_gltf(const aiScene& scene, const std::string& root_name,
                              const std::filesystem::path& folder, std::vector<std::string>& problems);

}  // namespace qv
