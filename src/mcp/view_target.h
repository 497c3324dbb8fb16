// What the part tools act on: a file's warm headless session (the view
// state the next `snapshot {file}` draws) or a running preview by its port
// (through its HTTP API, as the shell's part commands reach it).
#pragma once

#include <optional>
#include <string>

#include "mcp/tool.h"
#include "platform/result.h"

namespace qv::mcp {

struct ViewTarget {
  std::optional<std::string> file;
  std::optional<int> port;
};

// The schema members both take.
json target_properties();

// Exactly one of `file` and `port`; throws ArgumentError otherwise.
ViewTarget read_target(const json& arguments);

// "the preview on :8781", or the file and how to see it.
std::string target_text(const ViewTarget& target);

// The /api/parts body. `tool` names the tool in messages.
Result<json> target_parts(const std::string& tool, const ViewTarget& target);

// A POST /api/view body applied: the reply {"ok","seq","view"}, or the
// refusal (an unknown name with the names near it).
Result<json> target_change(const std::string& tool, const ViewTarget& target, const std::string& body);

}  // namespace qv::mcp
