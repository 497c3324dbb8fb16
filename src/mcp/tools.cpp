/*
 * Builds the list by calling one factory per tool; a new tool needs an entry.
 */
#include "mcp/tools.h"

namespace qv::mcp {

std::vector<Tool> all_tools() { return {preview_tool(), snapshot_tool(), info_tool(), toggle_tool(), parts_tool(),
          hide_tool(),    show_tool(),     isolate_tool(), select_tool(), section_tool()}; }

}  // namespace qv::mcp
