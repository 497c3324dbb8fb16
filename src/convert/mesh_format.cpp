/*
 * Finds a file's format by its extension in one constant table, which also supplies the list of
 * extensions.
 */
#include "convert/mesh_format.h"

#include <array>

#include "platform/text.h"

namespace qv {
namespace {

// Lives as long as the program, so the pointers mesh_format hands out stay valid.
constexpr std::array<MeshFormat, 8> MESH_FORMATS{{
    {".stl", "STL"},
    {".obj", "OBJ"},
    {".ply", "PLY"},
    {".3mf", "3MF"},
    {".amf", "AMF"},
    {".dae", "COLLADA"},
    {".fbx", "FBX"},
    {".off", "OFF"},
}};

}  // namespace

const MeshFormat* mesh_format(const std::filesystem::path& source) {
  // "Part.STL" gives ".stl"; a name without an extension gives an empty string, which matches no
  // row.
  const std::string extension = ascii_lower(source.extension().string());
  for (const MeshFormat& format : MESH_FORMATS) {
    if (format.extension == extension) return &format;
  }
  return nullptr;
}

std::vector<std::string> mesh_extensions() {
  std::vector<std::string> out;
  for (const MeshFormat& format : MESH_FORMATS) out.emplace_back(format.extension);
  return out;
}

}  // namespace qv
