// The loopback listener and the request loop behind it.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "view/connection_loop.h"
#include "view/context.h"

namespace qv {

// A socket listening on 127.0.0.1:port; the error is the system's text.
Result<int> listen_on_loopback(std::uint16_t port);

struct BoundPort {
  int fd = -1;  // listening
  std::uint16_t port = 0;
};

// The listener of a preview started without a port: the first of 8780 to
// 8800 that can be bound, where `toggle` looks for previews, and only when
// all are taken one the system chooses. Each port is bound, not probed and
// released, so two previews started at once never pick the same one.
Result<BoundPort> pick_free_port();

// Hands every request on `listen_fd` to handle_request on worker threads,
// until the listener is shut down (serve.cpp). Connections wait for their
// next request without holding a worker.
Status serve(int listen_fd, SharedContext& shared, const ConnectionLimits& limits = {});

}  // namespace qv
