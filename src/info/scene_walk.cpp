/*
 * Flattens the opening scene of a glTF model into a list of nodes and a list of mesh drawings,
 * both with world matrices. walk_opening_scene picks the scene and hands its roots one by one to a
 * single Walker, whose enter checks and records a node while walk feeds it children from the
 * stack. The marks last for the whole scene, so a node shared by two roots is found too. A refused
 * node is reported and skipped, and the walk goes on.
 */
#include "info/scene_walk.h"

#include <tiny_gltf.h>

#include <string>

namespace qv {
namespace {

std::string n(int index) { return std::to_string(index); }

enum class Mark { Unseen, OnPath, Done };

struct Frame {
  int node;
  int entry;  // its place in SceneWalk::nodes
  Matrix world;
  std::size_t next_child = 0;
};

class Walker {
 public:
  Walker(const tinygltf::Model& model, ProblemList& problems)
      : model_(model), problems_(problems), marks_(model.nodes.size(), Mark::Unseen) {}

  // Walks depth first with a stack of its own: a chain of a million nodes
  // must not exhaust the program's stack.
  void walk(int root, const std::string& named_by, SceneWalk& out) {
    if (!enter(root, named_by, -1, identity_matrix(), out)) return;
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      const tinygltf::Node& node = model_.nodes[std::size_t(top.node)];
      // A node turns Done only after its last child is finished; until then it stays OnPath, which
      // is how enter tells an ancestor from a node finished elsewhere.
      if (top.next_child == node.children.size()) {
        marks_[std::size_t(top.node)] = Mark::Done;
        stack_.pop_back();
        continue;
      }
      const int child = node.children[top.next_child++];
      const Matrix world = top.world;  // `top` dies if the stack grows
      // A refused child pushes nothing, so the next turn takes the same parent's next child.
      enter(child, "node " + n(top.node), top.entry, world, out);
    }
  }

 private:
  bool enter(int index, const std::string& named_by, int parent_entry, const Matrix& parent, SceneWalk& out) {
    if (index < 0 || std::size_t(index) >= model_.nodes.size()) {
      problems_.error(named_by + " names node " + n(index) + ", which does not exist");
      return false;
    }
    Mark& mark = marks_[std::size_t(index)];
    // If 0 names 1 and 1 names 0, node 0 is still OnPath: a cycle. If 1 and 2 both name 3, node 3
    // is Done when 2 reaches it: reached twice.
    if (mark == Mark::OnPath) {
      problems_.error("node " + n(index) + " is its own descendant: the node hierarchy has a cycle");
      return false;
    }
    if (mark == Mark::Done) {
      problems_.error("node " + n(index) + " is reached twice in the scene (a node has one parent at most)");
      return false;
    }
    mark = Mark::OnPath;
    const tinygltf::Node& node = model_.nodes[std::size_t(index)];
    const Matrix world = multiply(parent, local_matrix(node));
    // A negative index means no mesh. An index past the end costs only the instance: the node and
    // its children are still walked, and world_box can index the meshes by instance.mesh without a
    // check.
    if (node.mesh >= 0 && std::size_t(node.mesh) < model_.meshes.size()) {
      out.instances.push_back({node.mesh, world});
    } else if (node.mesh >= 0) {
      problems_.error("node " + n(index) + " names mesh " + n(node.mesh) + ", which does not exist");
    }
    const int entry = int(out.nodes.size());
    out.nodes.push_back({index, parent_entry, world});
    stack_.push_back({index, entry, world});
    return true;
  }

  const tinygltf::Model& model_;
  ProblemList& problems_;
  std::vector<Mark> marks_;
  std::vector<Frame> stack_;
};

}  // namespace

SceneWalk walk_opening_scene(const tinygltf::Model& model, ProblemList& problems) {
  SceneWalk walk;
  if (model.scenes.empty()) {
    problems.warning("the file has no scene: the page draws nothing");
    return walk;
  }
  const int opening = model.defaultScene >= 0 ? model.defaultScene : 0;
  if (std::size_t(opening) >= model.scenes.size()) {
    problems.error("the file opens scene " + n(opening) + ", which does not exist (it has " +
                   n(int(model.scenes.size())) + (model.scenes.size() == 1 ? " scene)" : " scenes)"));
    return walk;
  }
  walk.has_scene = true;
  Walker walker(model, problems);
  for (int root : model.scenes[std::size_t(opening)].nodes) walker.walk(root, "scene " + n(opening), walk);
  return walk;
}

}  // namespace qv
