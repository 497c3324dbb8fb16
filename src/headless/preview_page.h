// A headless page of this process's own on a running preview that no page
// shows, so a picture of what that preview shows (its toolbar, hidden and
// isolated parts, section) can still be drawn: the page applies the
// preview's state as any open page does. `snapshot OUT` opens one for its
// picture; the MCP server keeps one per port (mcp/preview_pages.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "headless/browser.h"
#include "headless/scratch_dir.h"
#include "platform/result.h"

namespace qv {

struct PreviewPage {
  std::uint16_t port = 0;
  ScratchDir scratch;
  std::optional<HeadlessBrowser> browser;  // declared after scratch: stopped before it goes
};

// Starts a headless browser on the preview's page; it polls soon after.
// The error follows "snapshot failed: ".
Result<std::unique_ptr<PreviewPage>> open_preview_page(std::uint16_t port);

// Returns once a page polls the preview on `port` (this one or any other),
// or with why none did: the browser ended, the preview stopped, a minute
// passed.
Status wait_for_polling_page(PreviewPage& page);

}  // namespace qv
