// The server's tools, in the order `tools/list` gives them.
#pragma once

#include <vector>

#include "mcp/tool.h"

namespace qv::mcp {

Tool preview_tool();
Tool snapshot_tool();
Tool info_tool();
Tool toggle_tool();
Tool parts_tool();
Tool hide_tool();
Tool show_tool();
Tool isolate_tool();
Tool select_tool();
Tool section_tool();

std::vector<Tool> all_tools();

}  // namespace qv::mcp
