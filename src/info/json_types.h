// The types glTF gives each member of its JSON, checked before the loader
// reads it: the loader passes over a member of the wrong type (a count
// written as a string, a negative index) or reports something else, where
// the page refuses the file. Extensions' own members are left to them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Each member of the wrong type, as "accessors[0].count is \"3\", not an
// unsigned integer", in document order; at most `limit` of them.
std::vector<std::string> wrong_json_types(const nlohmann::json& gltf, std::size_t limit);

// The same for a .glb container's JSON chunk; nothing when it has none or
// it does not parse (the loader says why).
std::vector<std::string> wrong_glb_json_types(std::string_view glb, std::size_t limit);

}  // namespace qv
