/*
 * Walks a model's mesh primitives, then its images, and records faults in a ProblemList. place()
 * is the gate to accessor data: it reports a fault, marks the accessor in
 * MeshData::broken_accessors and returns nothing, so later steps work only on data that fits. The
 * caller fills unread_buffers beforehand, since it decides which buffers have no bytes to examine.
 * The marks remain in MeshData for the caller to use afterwards.
 */
#include "info/model_checks.h"

#include <tiny_gltf.h>

#include <cmath>
#include <string>

#include "info/accessor_data.h"

namespace qv {
namespace {

std::string n(std::size_t index) { return std::to_string(index); }

class MeshChecker {
 public:
  // Holds references, so the model, data and problem list must outlive the checker. Marks from an
  // earlier run are cleared here.
  MeshChecker(const tinygltf::Model& model, MeshData& data, ProblemList& problems)
      : model_(model), data_(data), problems_(problems), checked_(model.accessors.size(), false) {
    data_.broken_accessors.assign(model.accessors.size(), false);
  }

  void check_primitive(std::size_t mesh, std::size_t index) {
    const tinygltf::Primitive& primitive = model_.meshes[mesh].primitives[index];
    const std::string where = "mesh " + n(mesh) + " primitive " + n(index);
    // Must come first: the geometry of such a primitive is in the extension's data, so its
    // accessors are not judged.
    if (draco_compressed(model_, int(mesh), index)) return;
    for (const auto& [name, accessor] : primitive.attributes) place(where + " " + name, accessor);
    std::optional<AccessorData> indices;
    if (primitive.indices >= 0) indices = place(where + " indices", primitive.indices);
    const auto position = primitive.attributes.find("POSITION");
    // Without positions there is no vertex count to hold the indices against; the accessors
    // themselves have been checked by now.
    if (position == primitive.attributes.end()) return;
    const int positions = position->second;
    if (positions < 0 || std::size_t(positions) >= model_.accessors.size() ||
        data_.broken_accessors[std::size_t(positions)]) {
      return;
    }
    // A sparse accessor's stored values are not all it holds: only dense ones are read.
    const bool sparse = model_.accessors[std::size_t(positions)].sparse.isSparse;
    std::optional<AccessorData> points = place(where + " POSITION", positions);
    if (points && !sparse) check_finite(where, *points);
    // The limit is the count the accessor declares, so indices are checked even where the
    // positions are sparse and their values are skipped.
    if (indices) check_indices(where, *indices, model_.accessors[std::size_t(positions)].count);
  }

  void check_images() {
    for (std::size_t i = 0; i < model_.images.size(); ++i) {
      const int view = model_.images[i].bufferView;
      // An image without a buffer view is named by URI, so there is no range to check.
      if (view < 0 || std::size_t(view) >= model_.bufferViews.size()) continue;
      const tinygltf::BufferView& v = model_.bufferViews[std::size_t(view)];
      if (v.buffer < 0 || std::size_t(v.buffer) >= model_.buffers.size() || unread(v.buffer)) continue;
      const std::size_t size = model_.buffers[std::size_t(v.buffer)].data.size();
      // The offset is tested first so that the subtraction cannot wrap, as the sum of offset and
      // length could. With 100 bytes, offset 90 and length 20, 20 > 10 gives the warning.
      if (v.byteOffset > size || v.byteLength > size - v.byteOffset) {
        problems_.warning("image " + n(i) + ": buffer view " + n(std::size_t(view)) + " lies outside buffer " +
                          n(std::size_t(v.buffer)) + ", so the texture is left blank");
      }
    }
  }

 private:
  bool unread(int buffer) const {
    return std::size_t(buffer) < data_.unread_buffers.size() && data_.unread_buffers[std::size_t(buffer)];
  }

  // The accessor's data, after reporting (once per accessor) why it has none.
  std::optional<AccessorData> place(const std::string& where, int accessor) {
    AccessorPlace found = place_accessor(model_, accessor, data_.unread_buffers);
    if (found.fault.empty()) return found.data;
    const bool exists = accessor >= 0 && std::size_t(accessor) < model_.accessors.size();
    if (!exists) {
      // A missing accessor has no slot to mark, so this error repeats for each use of the bad
      // index.
      problems_.error(where + " names accessor " + std::to_string(accessor) + ", which does not exist");
      return std::nullopt;
    }
    data_.broken_accessors[std::size_t(accessor)] = true;
    if (!checked_[std::size_t(accessor)]) problems_.error(where + ": " + found.fault);
    checked_[std::size_t(accessor)] = true;
    return std::nullopt;
  }

  void check_finite(const std::string& where, const AccessorData& points) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < points.count; ++i) {
      for (int axis = 0; axis < std::min(points.components, 3); ++axis) {
        if (!std::isfinite(points.component(i, axis))) {
          ++bad;
          // One bad axis is enough; going on would count the same position twice.
          break;
        }
      }
    }
    if (bad > 0) {
      problems_.warning(where + ": " + n(bad) + " of " + n(points.count) +
                        " positions are not finite numbers (NaN or infinity); the bounds leave them out");
    }
  }

  void check_indices(const std::string& where, const AccessorData& indices, std::size_t vertices) {
    for (std::size_t i = 0; i < indices.count; ++i) {
      const double value = indices.component(i, 0);
      // Valid indices run from 0 to vertices - 1: with 24 vertices, 23 passes and 24 is reported.
      // Doubles hold 32-bit indices exactly, so the comparison loses nothing.
      if (value >= double(vertices)) {
        problems_.warning(where + ": index " + n(i) + " is " + n(std::size_t(value)) + ", past its " + n(vertices) +
                          (vertices == 1 ? " vertex" : " vertices"));
        // The first bad index stands for the rest, so a primitive adds at most one such warning.
        return;
      }
    }
  }

  const tinygltf::Model& model_;
  MeshData& data_;
  ProblemList& problems_;
  std::vector<bool> checked_;
};

}  // namespace

// Indices out of range give false rather than a fault, so callers may pass a mesh reference of -1.
bool draco_compressed(const tinygltf::Model& model, int mesh, std::size_t primitive) {
  if (mesh < 0 || std::size_t(mesh) >= model.meshes.size()) return false;
  const auto& primitives = model.meshes[std::size_t(mesh)].primitives;
  return primitive < primitives.size() && primitives[primitive].extensions.count("KHR_draco_mesh_compression") > 0;
}

void check_meshes(const tinygltf::Model& model, MeshData& data, ProblemList& problems) {
  MeshChecker checker(model, data, problems);
  for (std::size_t mesh = 0; mesh < model.meshes.size(); ++mesh) {
    for (std::size_t primitive = 0; primitive < model.meshes[mesh].primitives.size(); ++primitive) {
      checker.check_primitive(mesh, primitive);
    }
  }
  // Images come last, so mesh faults take the list's limited places first.
  checker.check_images();
}

}  // namespace qv
