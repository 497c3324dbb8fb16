// The loopback listener and the request loop behind it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/result.h"
#include "protocol.h"
#include "view/context.h"

namespace qv {

// A socket listening on 127.0.0.1:port; the error is the system's text.
Result<int> listen_on_loopback(std::uint16_t port);

struct BoundPort {
  int fd = -1;  // listening
  std::uint16_t port = 0;
};

// The listener of a preview started without a port: the first of
// FIRST_PREVIEW_PORT to LAST_PREVIEW_PORT that can be bound, where `toggle` looks for previews, and only when
// all are taken one the system chooses. Each port is bound, not probed and
// released, so two previews started at once never pick the same one.
Result<BoundPort> pick_free_port();

struct ConnectionLimits {
  // A connection that sends nothing and is sent nothing for this long is
  // closed (whole seconds; the replies' Keep-Alive header says so).
  std::chrono::seconds idle{60};
  // A new connection silent this long before its first request head is
  // whole (a client that sent a TLS hello, or half a head) is closed.
  std::chrono::seconds first_head{10};
  // The server library's memory per connection: a request head that does
  // not fit is refused (431 or 414); bodies pass through it as they come.
  std::size_t max_head = 64 * 1024;
  // Open connections; more are refused until some end.
  std::size_t max_connections = 4096;
  // Requests held for news at once (a connection holds one at most); one
  // beyond them is answered at once with what there is, so its page asks
  // again a moment later instead of waiting.
  std::size_t max_held = 256;
};

// Hands every request on `listen_fd` to handle_request, one at a time on
// the calling thread, until the listener is shut down (serve.cpp). Held
// replies wait parked, and what else waits (idle connections, slow
// clients) holds nothing but its socket. Only requests whose Host and
// Origin pass view/trust.h reach the routes.
Status serve(int listen_fd, SharedContext& shared, const ConnectionLimits& limits = {});

}  // namespace qv
