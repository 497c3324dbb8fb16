// The loopback listener and the request loop behind it.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "view/context.h"

namespace qv {

// A port the system has free now on 127.0.0.1 (the probe socket is closed).
Result<std::uint16_t> pick_free_port();

// A socket listening on 127.0.0.1:port; the error is the system's text.
Result<int> listen_on_loopback(std::uint16_t port);

// Hands every request on `listen_fd` to handle_request, one at a time,
// until the server stops.
Status serve(int listen_fd, SharedContext& shared);

}  // namespace qv
