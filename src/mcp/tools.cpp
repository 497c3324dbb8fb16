/*
 * Calls each tool's builder anew every time, so callers get their own list.
 */
#include "mcp/tools.h"

namespace qv::mcp {

std::vector<Tool> all_tools() { return {preview_tool(), snapshot_tool(), info_tool(), toggle_tool()}; }

}  // namespace qv::mcp
