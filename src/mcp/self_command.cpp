/*
 * Runs this program again as a child process and turns a failed child's error stream into text
 * that a tool can return.
 */
#include "mcp/self_command.h"

#include <filesystem>

namespace qv::mcp {

std::string own_program() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "qorin-vistel" : path.string();
}

Result<ProcessOutcome> run_self(const std::vector<std::string>& args) { return run_process(own_program(), args); }

std::string failure_text(const ProcessOutcome& outcome) {
  std::string text;
  std::size_t start = 0;
  while (start < outcome.err.size()) {
    std::size_t end = outcome.err.find('\n', start);
    if (end == std::string::npos) end = outcome.err.size();
    std::string line = outcome.err.substr(start, end - start);
    // Strips the prefix and skips blank lines: "ERROR: no file\n\nhint" becomes "no file\nhint".
    if (line.starts_with("ERROR: ")) line.erase(0, 7);
    if (!line.empty()) text += (text.empty() ? "" : "\n") + line;
    start = end + 1;
  }
  // How the child ended is told only when its error stream held no text.
  if (!text.empty()) return text;
  return outcome.exited ? "it ended with status " + std::to_string(outcome.exit_code) : "it was killed";
}

}  // namespace qv::mcp
