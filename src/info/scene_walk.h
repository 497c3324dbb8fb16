// The scene the page opens, walked as the page's loader walks it: the
// file's `scene`, else its first; each node once, under its one parent.
// What would stop the page (a cycle, a node reached twice, an index that
// names nothing) is an error; a file with no scene is a warning.
#pragma once

#include <vector>

#include "info/node_transform.h"
#include "info/problems.h"

namespace tinygltf {
class Model;
}

namespace qv {

// One drawing of a mesh: a node that names it, at that node's world matrix.
struct MeshInstance {
  int mesh = -1;
  Matrix world{};
};

// A node the walk entered, in walk order (scene roots in order, each node's
// children in order). `parent` indexes this list; -1 for a root.
struct WalkedNode {
  int node = -1;
  int parent = -1;
  Matrix world{};
};

struct SceneWalk {
  bool has_scene = false;  // a scene exists to open
  std::vector<MeshInstance> instances;
  std::vector<WalkedNode> nodes;
};

SceneWalk walk_opening_scene(const tinygltf::Model& model, ProblemList& problems);

}  // namespace qv
