// The previews the `preview` tool starts: served by this process on the
// first free port of 8780-8800 (where `toggle` and `list` find them), one
// per file, reused while they serve, ended with the server.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace qv::mcp {

struct RunningPreview {
  std::string url;  // as `view` announces it (through the workspace's proxy)
  std::uint16_t port = 0;
  bool reused = false;
};

// The error is the message that follows "preview failed: ".
Result<RunningPreview> start_or_reuse_preview(const std::string& source, bool open_tab);

}  // namespace qv::mcp
