// POST /api/reveal: shows the previewed file in the VS Code explorer through
// the editor-bridge tool qorin-vscode, if the file lies inside the workspace.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
// when the file is inside, and returns the JSON reply body. A tool that has
// not ended within child_time_limit() is killed and answered as a failure.
std::string handle_reveal(const std::string& file_path);

// A reveal running on a thread of its own, off the server's.
class RevealRun {
 public:
  // The JSON reply body once the reveal has ended.
  std::optional<std::string> reply();

 private:
  friend std::shared_ptr<RevealRun> start_reveal(std::string, std::function<void()>);
  std::mutex lock_;
  std::optional<std::string> reply_;
};

// Starts handle_reveal(file_path) and calls `done` on its thread once it has
// ended; nullptr while another reveal of this process runs.
std::shared_ptr<RevealRun> start_reveal(std::string file_path, std::function<void()> done);

}  // namespace qv
