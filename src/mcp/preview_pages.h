// Pages of the server's own on running previews nobody has open: a headless
// browser on the preview's URL, so `snapshot {port}` has a page to draw
// with. One per port, kept for later pictures; at most as many as the warm
// pages of files (the one used longest ago ended first), each ended when
// idle as long, the rest stopped with the server.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/result.h"

namespace qv::mcp {

// Returns once a page polls the preview on `port`: at once when one does
// (the user's, or one opened earlier), else after starting one. Nothing is
// started for a port where no preview answers. The error follows
// "snapshot failed: ". With `even_if_open` one is started (one of this
// server's replaced) whatever the preview says: the page it last heard
// from has gone.
Status ensure_page(std::uint16_t port, bool even_if_open = false);

// Starts this server's page on `port` unless it has one, without waiting:
// a picture is waiting there already. A failure shows as no picture.
void open_own_page(std::uint16_t port);

// Ends the pages unused for `limit`.
void end_idle_pages(std::chrono::steady_clock::duration limit);

}  // namespace qv::mcp
