// POST /api/reveal: shows the previewed file in the VS Code explorer through
// the editor-bridge tool qorin-vscode, if the file lies inside the workspace.
#pragma once

#include <string>
#include <vector>

namespace qv {

// HOME/project, canonical when possible, or nothing when HOME is unset, not
// UTF-8, or names no such entry. Worked out anew at every call.
std::vector<std::string> list_workspace_roots();

// True when `roots` is empty or `target` is a root or lies below one,
// compared by whole path components.
bool is_inside(const std::string& target, const std::vector<std::string>& roots);

// Everything of the reveal endpoint after `file_path` has been copied out of
// the context: logs the "[reveal]" lines to standard error, runs the tool
// when the file is inside, and returns the JSON reply body. Safe to call from
// several request threads: reveals take turns, and a tool that has not ended
// within child_time_limit() is killed and answered as a failure.
std::string handle_reveal(const std::string& file_path);

}  // namespace qv
