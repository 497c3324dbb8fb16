// STL, OBJ (+MTL), PLY, 3MF, AMF, COLLADA, FBX and OFF files as a .glb:
// read with assimp, written with tinygltf (assimp's own glTF writer copies
// texture paths as written and writes invalid JSON from Latin-1 names).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/mesh_format.h"

namespace qv {

// A Converter. The result is in metres with +Y up: STL, 3MF and AMF are
// taken as millimetres and +Z up, FBX's unit and axes come from its
// settings, COLLADA's from its <unit> and <up_axis>, OBJ, PLY and OFF are
// taken as metres and +Y up; `facts.source_unit` says which.
Status convert_mesh(const std::filesystem::path& source, const std::filesystem::path& glb_out,
                    ConversionFacts& facts, const ConversionStep& step);

}  // namespace qv
