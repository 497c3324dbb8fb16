// The faults inside a model's meshes that the page meets when it reads
// them: accessors that do not fit their views or buffers, or name ones that
// do not exist (errors: the page cannot build the mesh); vertex indices
// past the vertices, positions that are not finite, images outside their
// buffers (warnings: the page opens the model but draws it wrongly).
#pragma once

#include <vector>

#include "info/problems.h"

namespace tinygltf {
class Model;
}

namespace qv {

struct MeshData {
  // By accessor index: it does not lie where it says, so nothing counts it.
  std::vector<bool> broken_accessors;
  // By buffer index: its bytes are in an outside file, never read.
  std::vector<bool> unread_buffers;
};

// `data.unread_buffers` is given; `data.broken_accessors` is filled.
void check_meshes(const tinygltf::Model& model, MeshData& data, ProblemList& problems);

// True when the primitive's geometry lives in Draco data, not in its accessors.
bool draco_compressed(const tinygltf::Model& model, int mesh, std::size_t primitive);

}  // namespace qv
