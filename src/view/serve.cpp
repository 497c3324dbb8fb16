// serve(): the requests of each connection on the packaged cpp-httplib.
// This is the only file that uses the library: it parses a request, routes
// it and writes the reply; the connections themselves are the loop's
// (view/connection_loop.h). What it hands on are plain Request and Response
// records (view/routes.h).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "view/connection_loop.h"
#include "view/routes.h"
#include "view/server.h"

namespace qv {
namespace {

// Only a page's snapshot upload is kept; a large picture is a few MB.
constexpr std::size_t MAX_BODY = 64u << 20;
// A client that takes none of a reply for this long is given up.
constexpr std::chrono::seconds WRITE_STALL{5};
constexpr std::size_t READ_CHUNK = 64 * 1024;
constexpr const char* ANY_PATH = R"([\s\S]*)";
constexpr const char* NOT_FOUND = "not found";
constexpr const char* PLAIN_TEXT = "text/plain; charset=UTF-8";

// Whether `events` came on the socket before `deadline`.
bool wait_for(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

void ip_and_port(const sockaddr_in& addr, std::string& ip, int& port) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(addr.sin_port);
}

// The library's view of one connection: first the bytes the loop has read
// already, then the socket, until the request's deadline. A client that
// trickles its body holds a worker until then at most.
class ConnectionStream final : public httplib::Stream {
 public:
  // The loop hands a connection over once a whole head has come, or a
  // first line that cannot start a request (no head to read whole then).
  explicit ConnectionStream(Connection& conn) : conn_(conn) {
    const std::size_t end = conn.unread().find("\r\n\r\n");
    head_left_ = end == std::string_view::npos ? std::string_view::npos : end + 4;
  }

  // A read failed or came to the end: the request is not answered, and the
  // connection carries no other.
  bool broken() const { return broken_; }
  // The library refuses some heads before their end (a header line over
  // 8 KB); the rest would be taken for the next request.
  bool head_read_whole() const { return head_left_ == 0; }

  bool is_readable() const override {
    return !conn_.unread().empty() || wait_for(conn_.fd, POLLIN, conn_.read_deadline);
  }
  bool is_writable() const override {
    return wait_for(conn_.fd, POLLOUT, SteadyClock::now() + WRITE_STALL);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (!conn_.unread().empty()) return take_read(ptr, size);
    conn_.drop_taken();
    // Large reads (a body) go straight to the caller.
    if (size >= READ_CHUNK) return receive(ptr, size);
    char chunk[READ_CHUNK];
    const ssize_t n = receive(chunk, sizeof chunk);
    if (n <= 0) return n;
    conn_.in.append(chunk, static_cast<std::size_t>(n));
    return take_read(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (broken_) return -1;
    std::size_t sent = 0;
    while (sent < size) {
      const ssize_t n = ::send(conn_.fd, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!is_writable()) return fail();
      } else {
        return fail();
      }
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(conn_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip_and_port(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(conn_.fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) ip_and_port(addr, ip, port);
  }
  socket_t socket() const override { return conn_.fd; }

 private:
  ssize_t fail() {
    broken_ = true;
    return -1;
  }

  ssize_t take_read(char* ptr, size_t size) {
    const std::size_t n = std::min(size, conn_.unread().size());
    std::memcpy(ptr, conn_.unread().data(), n);
    conn_.in_pos += n;
    head_left_ -= std::min(head_left_, n);
    return static_cast<ssize_t>(n);
  }

  // Bytes from the socket once they come before the request's deadline;
  // 0 at the end of the stream, -1 on failure.
  ssize_t receive(char* into, size_t size) {
    for (;;) {
      if (!wait_for(conn_.fd, POLLIN, conn_.read_deadline)) return fail();
      const ssize_t n = ::recv(conn_.fd, into, size, 0);
      if (n > 0) return n;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      broken_ = true;
      return n;
    }
  }

  Connection& conn_;
  std::size_t head_left_ = 0;
  bool broken_ = false;
};

// A body the client announced must be read whole, used or not: left
// unread, its bytes would be taken for the next request on the connection.
// The library reads it only for a request it routes itself.
bool announces_body(const httplib::Request& req) {
  const bool may_carry = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                         req.method == "DELETE";
  const std::string length = req.get_header_value("Content-Length");
  return may_carry && (req.has_header("Transfer-Encoding") || (!length.empty() && length != "0"));
}

// What no route reads is dropped before the library acts on it: it would
// compress by Accept-Encoding, answer Range requests with 206, and refuse a
// form body over 8 KB (413) or parse a multipart one.
void drop_what_routes_ignore(const httplib::Request& req) {
  auto& mutable_req = const_cast<httplib::Request&>(req);
  mutable_req.headers.erase("Accept-Encoding");
  mutable_req.headers.erase("Range");
  mutable_req.headers.erase("Content-Type");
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
  } else if (r.file) {
    // Read as the client takes it; a client that goes away ends the reading.
    res.set_content_provider(r.file->length(), r.content_type,
                             [file = r.file](size_t offset, size_t length, httplib::DataSink& sink) {
                               char chunk[65536];
                               const ssize_t n = file->read_at(offset, chunk, std::min(length, sizeof chunk));
                               return n > 0 && sink.write(chunk, static_cast<size_t>(n));
                             });
  } else {
    // A body built for this request: hand it over rather than copy it.
    res.body = std::move(r.body);
    res.set_header("Content-Type", r.content_type);
  }
}

// A body is read to its end whatever its size, so the next request on the
// connection starts where it should; only the first MAX_BODY bytes are
// kept, and a larger body reaches the route as none at all. Nothing when
// the body did not come whole.
std::optional<std::string> read_body(const httplib::ContentReader& read) {
  std::string body;
  bool fits = true;
  const bool whole = read([&](const char* data, size_t length) {
    fits = fits && body.size() + length <= MAX_BODY;
    if (fits) body.append(data, length);
    else body.clear();
    return true;
  });
  if (!whole) return std::nullopt;
  return body;
}

// The library answers some requests itself before any route sees them: a
// request line it cannot parse or whose method is not on its list (FOO,
// PROPFIND, a lowercase get) with an empty 400, one longer than 8 KB with
// 414. The route table answers whatever it does not route with 404 "not
// found", so these get that too; the routes' own 404 and 500 pass as they are.
httplib::Server::HandlerResponse refused_as_not_found(const httplib::Request&, httplib::Response& res) {
  if (res.status == 404 || res.status == 500) return httplib::Server::HandlerResponse::Unhandled;
  res.status = 404;
  res.set_content(NOT_FOUND, PLAIN_TEXT);
  return httplib::Server::HandlerResponse::Handled;
}

// For HEAD the library adds "Accept-Ranges: bytes" to whatever the route
// answered; the routes promise no header lines beyond their own.
void drop_added_headers(const httplib::Request&, httplib::Response& res) {
  res.headers.erase("Accept-Ranges");
}

// A route that throws (none should) still gets a plain 500, rather than
// the library's own header carrying the exception's text.
void exception_as_500(const httplib::Request&, httplib::Response& res, std::exception_ptr) {
  res.status = 500;
  res.set_content("internal error", PLAIN_TEXT);
}

// The library's request handling, on connections the loop hands over.
class RequestHandler : public httplib::Server {
 public:
  RequestHandler(int listen_fd, SharedContext& shared, const ConnectionLimits& limits) {
    // The library sends a streamed body only while it takes itself to be
    // listening; it never accepts on this socket itself.
    svr_sock_ = listen_fd;
    set_keep_alive_max_count(1u << 20);
    // Said in the Keep-Alive header of each reply.
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
    set_error_handler(HandlerWithResponse(refused_as_not_found));
    set_post_routing_handler(drop_added_headers);
    set_exception_handler(exception_as_500);
    // Every worker calls handle_request directly: routes take the context's
    // lock themselves, so a reveal waiting for its tool holds up nothing else.
    set_pre_routing_handler([&shared](const httplib::Request& req, httplib::Response& res) {
      drop_what_routes_ignore(req);
      // Left to the routes below, which the library calls to read the body.
      if (announces_body(req)) return HandlerResponse::Unhandled;
      fill(res, handle_request({req.method, req.target, {}}, shared));
      return HandlerResponse::Handled;
    });
    const auto with_body = [&shared](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) {
      // A request whose body never came whole is not carried out; the
      // connection ends without a reply (the stream refuses to write).
      std::optional<std::string> body = read_body(read);
      if (body) fill(res, handle_request({req.method, req.target, std::move(*body)}, shared));
    };
    Post(ANY_PATH, with_body);
    Put(ANY_PATH, with_body);
    Patch(ANY_PATH, with_body);
    Delete(ANY_PATH, with_body);
    // A DELETE announcing a chunked body without a length is not read by
    // the library; its handler sees none.
    Delete(ANY_PATH, [&shared](const httplib::Request& req, httplib::Response& res) {
      fill(res, handle_request({req.method, req.target, {}}, shared));
    });
  }

  // One request of the connection: parsed, routed and answered. Whether
  // the connection may carry another.
  bool answer(Connection& conn) {
    ConnectionStream stream(conn);
    bool client_closes = false;
    const bool answered = process_request(stream, false, client_closes, nullptr);
    return answered && !client_closes && !stream.broken() && stream.head_read_whole();
  }
};

}  // namespace

Status serve(int listen_fd, SharedContext& shared, const ConnectionLimits& limits) {
  RequestHandler handler(listen_fd, shared, limits);
  return run_connection_loop(listen_fd, limits, [&handler](Connection& conn) { return handler.answer(conn); });
}

}  // namespace qv
