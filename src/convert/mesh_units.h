// Where a mesh format keeps its unit and its up axis, and the turn and scale
// that bring a scene to glTF's metres and +Y up.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "convert/mesh_format.h"

struct aiScene;

namespace qv {

struct SourceFrame {
  std::string unit;            // "mm", "m", "cm", "inch"...: what the file says, or what its format assumes
  double metres_per_unit = 1;  // to apply; 1 where the reader already scaled (COLLADA)
  // new = turn x old; identity where the file is +Y up or the reader turned it
  double turn[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// STL, 3MF and AMF: millimetres (3MF and AMF unless they name another), +Z up. FBX:
// its UnitScaleFactor and axis metadata. COLLADA: its <unit>, already
// applied by the reader like its <up_axis>. OBJ, PLY, OFF: metres, +Y up.
SourceFrame source_frame(const MeshFormat& format, const aiScene& scene, const std::filesystem::path& source,
                         std::vector<std::string>& problems);

// Puts the scale and turn on the root node, so the parts keep their own
// transforms and the vertices stay as the file wrote them.
void apply_frame(aiScene& scene, const SourceFrame& frame);

// "mm" for 0.001 and so on; other lengths as "0.5 m".
std::string unit_name(double metres_per_unit);

}  // namespace qv
