#include "view/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "view/routes.h"

namespace qv {
namespace {

// Idle keep-alive connections each hold a worker while they wait; enough
// workers that a browser's spare connections and several tabs never stall
// a new request.
constexpr std::size_t WORKERS = 64;
constexpr std::size_t MAX_BODY = 1 << 20;

// Only SO_REUSEADDR: the library's default adds SO_REUSEPORT, which would let
// a second preview bind a port this one holds.
void socket_options(int sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// The packaged library compresses by Accept-Encoding and answers Range
// requests with 206; the API promises neither, so both are dropped here.
void drop_encoding_and_ranges(const httplib::Request& req) {
  auto& mutable_req = const_cast<httplib::Request&>(req);
  mutable_req.headers.erase("Accept-Encoding");
  mutable_req.headers.erase("Range");
  mutable_req.ranges.clear();
}

void fill(httplib::Response& res, Response&& r) {
  res.status = r.status;
  if (!r.cache_control.empty()) res.set_header("Cache-Control", r.cache_control);
  if (r.from_asset) {
    const std::string_view bytes = r.asset;
    res.set_content_provider(bytes.size(), r.content_type,
                             [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(bytes.data() + offset, length);
                             });
  } else {
    // A previewed model may be large: hand the body over rather than copy it.
    res.body = std::move(r.body);
    res.set_header("Content-Type", r.content_type);
  }
}

void install_handler(httplib::Server& http, SharedContext& shared) {
  auto serial = std::make_shared<std::mutex>();
  http.set_pre_routing_handler([&shared, serial](const httplib::Request& req, httplib::Response& res) {
    drop_encoding_and_ranges(req);
    Response r;
    {
      std::lock_guard one_at_a_time(*serial);
      r = handle_request({req.method, req.target}, shared);
    }
    fill(res, std::move(r));
    return httplib::Server::HandlerResponse::Handled;
  });
}

}  // namespace

PreviewServer::PreviewServer() = default;
PreviewServer::PreviewServer(PreviewServer&&) noexcept = default;
PreviewServer::~PreviewServer() = default;

Result<std::uint16_t> pick_free_port() {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return Error{os_error_text(errno)};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int errnum = 0;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    errnum = errno;
  }
  ::close(sock);
  if (errnum != 0) return Error{os_error_text(errnum)};
  return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

Result<PreviewServer> bind_server(std::uint16_t port, SharedContext& shared) {
  PreviewServer server;
  server.port = port;
  server.http = std::make_unique<httplib::Server>();
  httplib::Server& http = *server.http;
  http.new_task_queue = [] { return new httplib::ThreadPool(WORKERS); };
  http.set_socket_options(socket_options);
  http.set_tcp_nodelay(true);
  http.set_keep_alive_max_count(1u << 20);
  http.set_payload_max_length(MAX_BODY);
  install_handler(http, shared);
  errno = 0;
  if (!http.bind_to_port("127.0.0.1", port)) {
    return Error{errno != 0 ? os_error_text(errno) : "cannot listen"};
  }
  return server;
}

void serve(PreviewServer& server) { server.http->listen_after_bind(); }

}  // namespace qv
