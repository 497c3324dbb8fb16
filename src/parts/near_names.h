// The refusal of a part name the model does not have, with the names the
// person may have meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Up to `limit` names near `wanted`, in this order: the same name in
// another ASCII case; names that contain it or that it contains (ignoring
// case); then names a few edits away, the closest first. Ties keep the
// order of `names`.
std::vector<std::string> near_names(std::string_view wanted, const std::vector<std::string>& names,
                                    std::size_t limit = 5);

// A name as a JSON string (quotes, backslashes and control characters
// escaped), cut between characters with "..." once its escaped form would
// pass `limit` bytes.
std::string quoted_name(std::string_view name, std::size_t limit);

// `no part is named "U9"; did you mean "U1", "U19"?`, at most about 300
// characters whatever the names.
std::string unknown_part_message(std::string_view wanted, const std::vector<std::string>& names);

}  // namespace qv
