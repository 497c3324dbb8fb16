// Pages of the server's own on running previews nobody has open: a headless
// browser on the preview's URL, so `snapshot {port}` has a page to draw
// with. One per port, kept for later pictures, stopped with the server.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace qv::mcp {

// Returns once a page polls the preview on `port`: at once when one does
// (the user's, or one opened earlier), else after starting one. Nothing is
// started for a port where no preview answers. The error follows
// "snapshot failed: ".
Status ensure_page(std::uint16_t port);

}  // namespace qv::mcp
