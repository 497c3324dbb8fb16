// What a part is called: its node's name, else its mesh's, else "node N";
// made valid UTF-8 and unique in walk order.
#pragma once

#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

namespace qv {

// The name a node goes by before names are made unique.
std::string node_name(const tinygltf::Model& model, int node);

// The 2nd, 3rd... name already used gets " (2)", " (3)"... appended,
// counting on until the result is unused.
std::vector<std::string> unique_names(const std::vector<std::string>& names);

}  // namespace qv
