// The server's tools, in the order `tools/list` gives them.
#pragma once

#include <vector>

#include "mcp/tool.h"

namespace qv::mcp {

Tool preview_tool();
Tool snapshot_tool();
Tool info_tool();
Tool toggle_tool();

std::vector<Tool> all_tools();

}  // namespace qv::mcp
