// The loopback HTTP server that hands requests to handle_request.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/result.h"
#include "view/context.h"

namespace httplib {
class Server;
}

namespace qv {

struct PreviewServer {
  std::unique_ptr<httplib::Server> http;
  std::uint16_t port = 0;
  PreviewServer();
  PreviewServer(PreviewServer&&) noexcept;
  ~PreviewServer();
};

// A port the system has free now on 127.0.0.1 (the probe socket is closed).
Result<std::uint16_t> pick_free_port();

// Listens on 127.0.0.1:port; the error is the system's description.
Result<PreviewServer> bind_server(std::uint16_t port, SharedContext& shared);

// Serves until the server is stopped.
void serve(PreviewServer& server);

}  // namespace qv
