// `snapshot --json`: one line naming each picture written and what drew it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

struct WrittenPicture {
  std::string path;
  std::string view;
  std::string png;
};

// {"pictures":[{"bytes","height","path","view","width"}],"renderer"} with a
// newline; "renderer" null when the page did not say.
std::string snapshot_json(const std::vector<WrittenPicture>& pictures, const std::optional<std::string>& renderer);

}  // namespace qv
