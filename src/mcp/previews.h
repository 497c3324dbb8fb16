// The previews the `preview` tool starts: `qorin-vistel view FILE` children,
// one per file, reused while they run and stopped with the server.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace qv::mcp {

struct RunningPreview {
  std::string url;  // as the ready line printed it (through the workspace's proxy)
  std::uint16_t port = 0;
  bool reused = false;
};

Result<RunningPreview> start_or_reuse_preview(const std::string& source, bool open_tab);

}  // namespace qv::mcp
