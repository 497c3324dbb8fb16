// The previews the `preview` tool starts: served by this process on the
// first free port of 8780-8800 (where `toggle` and `list` find them), one
// per file, reused while they serve, ended with the server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace qv::mcp {

struct ServedPreview {
  std::string url;  // as `view` announces it (through the workspace's proxy)
  std::uint16_t port = 0;
  bool reused = false;
  // When a tab was asked for and did not open: why.
  std::optional<std::string> tab_error;
};

// The error is the message that follows "preview failed: ". The tab, when
// asked for, is opened before this returns, so its outcome can be told.
Result<ServedPreview> start_or_reuse_preview(const std::string& source, bool open_tab);

// The ports of the previews this server serves now, oldest first.
std::vector<std::uint16_t> own_preview_ports();

}  // namespace qv::mcp
