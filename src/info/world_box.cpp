/*
 * Grows one axis-aligned box around everything the scene's mesh instances draw. world_box visits
 * each primitive of each instance, finds its POSITION accessor and gives BoxBuilder either the
 * real vertices or the corners of the accessor's stated bounds. Both ways end in BoxBuilder::add,
 * which transforms the point, counts it as left out if it isn't finite, and otherwise widens the
 * box.
 */
#include "info/world_box.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>

#include "info/accessor_data.h"

namespace qv {
namespace {

class BoxBuilder {
 public:
  void add(const Matrix& world, const std::array<double, 3>& local) {
    const std::array<double, 3> p = transform_point(world, local);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      ++result_.left_out;
      return;
    }
    // The first finite point sets both corners. Starting from zeros would pull the origin into a
    // box that doesn't contain it.
    if (!result_.box) result_.box = Bounds{p, p};
    for (int axis = 0; axis < 3; ++axis) {
      result_.box->min[axis] = std::min(result_.box->min[axis], p[axis]);
      result_.box->max[axis] = std::max(result_.box->max[axis], p[axis]);
    }
  }

  // The eight corners of the accessor's stated box.
  void add_corners(const Matrix& world, const tinygltf::Accessor& accessor) {
    if (accessor.minValues.size() < 3 || accessor.maxValues.size() < 3) return;
    for (int corner = 0; corner < 8; ++corner) {
      std::array<double, 3> p{};
      for (int axis = 0; axis < 3; ++axis) {
        // Bit `axis` of the corner number picks max over min: corner 5, binary 101, takes max x,
        // min y and max z.
        const auto& side = corner & (1 << axis) ? accessor.maxValues : accessor.minValues;
        p[axis] = accessor_value(accessor, side[std::size_t(axis)]);
      }
      add(world, p);
    }
  }

  WorldBox result() const { return result_; }

 private:
  WorldBox result_;
};

}  // namespace

WorldBox world_box(const tinygltf::Model& model, const std::vector<MeshInstance>& instances, const MeshData& data) {
  BoxBuilder builder;
  for (const MeshInstance& instance : instances) {
    const auto& primitives = model.meshes[std::size_t(instance.mesh)].primitives;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
      const auto position = primitives[i].attributes.find("POSITION");
      if (position == primitives[i].attributes.end()) continue;
      const int index = position->second;
      // The range tests must come first, since broken_accessors is indexed by the same number and
      // needs an entry for each accessor.
      if (index < 0 || std::size_t(index) >= model.accessors.size() || data.broken_accessors[std::size_t(index)]) {
        continue;
      }
      const tinygltf::Accessor& accessor = model.accessors[std::size_t(index)];
      const AccessorPlace place = draco_compressed(model, instance.mesh, i)
                                      ? AccessorPlace{}
                                      : place_accessor(model, index, data.unread_buffers);
      // Sparse accessors replace some of the base values, so the base points alone could give a
      // wrong box. Fewer than three components would leave no z to read below.
      if (!place.data || accessor.sparse.isSparse || place.data->components < 3) {
        builder.add_corners(instance.world, accessor);
        continue;
      }
      const AccessorData& points = *place.data;
      for (std::size_t v = 0; v < points.count; ++v) {
        builder.add(instance.world, {points.component(v, 0), points.component(v, 1), points.component(v, 2)});
      }
    }
  }
  return builder.result();
}

}  // namespace qv
