#include "parts/part_list.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "info/glb_file.h"
#include "info/glb_model.h"
#include "info/scene_walk.h"
#include "parts/part_names.h"
#include "platform/utf8.h"

namespace qv {
namespace {

std::optional<Bounds> merged(const std::optional<Bounds>& a, const std::optional<Bounds>& b) {
  if (!a) return b;
  if (!b) return a;
  Bounds out = *a;
  for (int axis = 0; axis < 3; ++axis) {
    out.min[axis] = std::min(out.min[axis], b->min[axis]);
    out.max[axis] = std::max(out.max[axis], b->max[axis]);
  }
  return out;
}

// The page turns the model's root a quarter turn about X: (x, y, z) becomes
// (x, -z, y), which maps a box onto a box.
Bounds stood_upright(const Bounds& box) {
  return {{box.min[0], -box.max[2], box.min[1]}, {box.max[0], -box.min[2], box.max[1]}};
}

PartList failed(std::string reason) {
  PartList list;
  list.error = utf8_lossy(reason);  // a path or the loader's words may hold any bytes
  return list;
}

}  // namespace

PartList read_parts(std::string_view bytes, bool apply_zup) {
  Result<LoadedModel> loaded = load_glb_model(bytes);
  if (!loaded) return failed(loaded.error());
  const tinygltf::Model& model = loaded.value().model;
  ProblemList problems;  // the page's own problems are `info`'s to report
  const MeshData data = readable_mesh_data(loaded.value(), problems);
  const SceneWalk walk = walk_opening_scene(model, problems);

  PartList list;
  list.parts.resize(walk.nodes.size());
  std::vector<std::string> names(walk.nodes.size());
  for (std::size_t i = 0; i < walk.nodes.size(); ++i) {
    const WalkedNode& walked = walk.nodes[i];
    Part& part = list.parts[i];
    part.node = walked.node;
    part.parent = walked.parent;
    names[i] = node_name(model, walked.node);
    const int mesh = model.nodes[std::size_t(walked.node)].mesh;
    if (mesh >= 0 && std::size_t(mesh) < model.meshes.size()) {
      part.box = world_box(model, {{mesh, walked.world}}, data).box;
    }
  }
  // Children come after their parents in walk order, so one pass from the
  // end carries every box up to the root.
  for (std::size_t i = list.parts.size(); i-- > 0;) {
    const int parent = list.parts[i].parent;
    if (parent >= 0) list.parts[std::size_t(parent)].box = merged(list.parts[std::size_t(parent)].box, list.parts[i].box);
  }
  names = unique_names(names);
  for (std::size_t i = 0; i < list.parts.size(); ++i) {
    Part& part = list.parts[i];
    part.name = std::move(names[i]);
    if (apply_zup && part.box) part.box = stood_upright(*part.box);
    list.names.insert(part.name);
  }
  return list;
}

PartList read_parts_file(const std::string& path, bool apply_zup) {
  Result<GlbFile> file = read_glb_file(path);
  if (!file) return failed(file.error());
  return read_parts(file.value().bytes, apply_zup);
}

std::string parts_json(const PartList& list) {
  // Members in the order a person reads them, name first.
  using Json = nlohmann::ordered_json;
  Json parts = Json::array();
  for (const Part& part : list.parts) {
    Json min = nullptr, max = nullptr;
    if (part.box) {
      min = part.box->min;
      max = part.box->max;
    }
    parts.push_back({{"name", part.name}, {"node", part.node}, {"parent", part.parent}, {"min", min}, {"max", max}});
  }
  Json body = {{"parts", std::move(parts)}};
  if (!list.error.empty()) body["error"] = list.error;
  return body.dump();
}

}  // namespace qv
