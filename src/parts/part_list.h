// The parts of a model: one entry per node of the scene the page opens, in
// walk order, each with its world box (its own mesh and its descendants')
// in the frame the page shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "info/world_box.h"

namespace qv {

struct Part {
  std::string name;         // unique in the list
  int node = -1;            // the glTF node index
  int parent = -1;          // index into the list; -1 for a root
  std::optional<Bounds> box;  // absent: no mesh below the node
};

struct PartList {
  std::vector<Part> parts;
  std::string error;  // not empty: the model could not be read
  std::unordered_set<std::string> names;

  bool has(const std::string& name) const { return names.contains(name); }
};

// `bytes` is the container (see glb_file.h). With `apply_zup` the boxes are
// turned as the page stands a Y-up model upright: glTF's +Y becomes +Z.
PartList read_parts(std::string_view bytes, bool apply_zup);
PartList read_parts_file(const std::string& path, bool apply_zup);

// {"parts":[{"name","node","parent","min","max"}...]} plus "error" when set.
std::string parts_json(const PartList& list);

}  // namespace qv
