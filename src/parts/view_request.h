// The body of one POST /api/view, which `hide`, `show`, `isolate` and
// `section` send to a running preview. The MCP tools build the same bodies,
// and "select" besides (one name, or none to clear).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/result.h"

namespace qv {

// `hide`, `show`, `isolate` and `section`: what a running preview's pages
// show of the model's parts.
struct PartViewArgs {
  std::string command;             // hide, show, isolate or section
  std::vector<std::string> names;  // hide, show, isolate
  bool all = false;                // show --all
  std::string axis;                // section: x, y, z or off
  std::optional<std::string> at;   // section --at, as typed
  std::optional<std::string> at_mm;  // section --at-mm, as typed
  bool flip = false;               // section --flip
  std::uint16_t port = 0;
  std::optional<std::string> file;  // as for toggle
};

// The request body, or why the arguments cannot make one.
Result<std::string> view_request_body(const PartViewArgs& args);

// What the OK line says, from the arguments and the preview's reply.
std::string view_done_message(const PartViewArgs& args, const nlohmann::json& reply);

}  // namespace qv
