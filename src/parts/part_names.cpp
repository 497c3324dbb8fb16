#include "parts/part_names.h"

#include <tiny_gltf.h>

#include <unordered_map>
#include <unordered_set>

#include "platform/utf8.h"

namespace qv {

std::string node_name(const tinygltf::Model& model, int node) {
  const tinygltf::Node& n = model.nodes[std::size_t(node)];
  if (!n.name.empty()) return utf8_lossy(n.name);
  if (n.mesh >= 0 && std::size_t(n.mesh) < model.meshes.size() && !model.meshes[std::size_t(n.mesh)].name.empty()) {
    return utf8_lossy(model.meshes[std::size_t(n.mesh)].name);
  }
  return "node " + std::to_string(node);
}

std::vector<std::string> unique_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  std::unordered_set<std::string> used;
  // Where each repeated name's count goes on, so a thousand copies of one
  // name cost a thousand tries, not half a million.
  std::unordered_map<std::string, std::size_t> next_count;
  for (const std::string& name : names) {
    if (used.insert(name).second) {
      out.push_back(name);
      continue;
    }
    std::size_t& count = next_count.try_emplace(name, 2).first->second;
    std::string candidate;
    do {
      candidate = name + " (" + std::to_string(count++) + ")";
    } while (used.contains(candidate));
    used.insert(candidate);
    out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace qv
