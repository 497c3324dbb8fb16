// `qorin-vistel hide|show|isolate NAME...` and `section x|y|z|off`: one
// POST /api/view each to a running preview. The MCP tools build the same
// bodies, and "select" besides (one name, or none to clear).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/cli.h"
#include "platform/result.h"

namespace qv {

// The request body, or why the arguments cannot make one.
Result<std::string> view_request_body(const PartViewArgs& args);

// What the OK line says, from the arguments and the preview's reply.
std::string view_done_message(const PartViewArgs& args, const nlohmann::json& reply);

// Ends the process with status 2 on failure.
void run_part_view(const PartViewArgs& args);

}  // namespace qv
