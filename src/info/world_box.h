// The world box of what the opening scene draws: every vertex carried
// through its node's world matrix. (An accessor's own min and max pushed
// through a rotation give a looser box.) Where the file holds no readable
// positions (Draco or meshopt data, an outside buffer, sparse accessors)
// the accessor's min and max corners stand in for them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "info/model_checks.h"
#include "info/scene_walk.h"

namespace qv {

struct Bounds {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

struct WorldBox {
  std::optional<Bounds> box;     // absent: nothing with a finite position is drawn
  std::uint64_t left_out = 0;    // positions that were not finite, or not once transformed
};

WorldBox world_box(const tinygltf::Model& model, const std::vector<MeshInstance>& instances, const MeshData& data);

}  // namespace qv
