// The mesh formats read through assimp, known by their file extension.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct MeshFormat {
  std::string_view extension;  // lower case, with the dot
  std::string_view name;       // what `info` calls it: "STL", "OBJ", "COLLADA"...
};

// The format of `source` by its extension (any case); nullptr for others.
const MeshFormat* mesh_format(const std::filesystem::path& source);

// Every extension, lower case with the dot, for the table of converters.
std::vector<std::string> mesh_extensions();

}  // namespace qv
