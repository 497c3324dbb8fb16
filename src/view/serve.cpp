// serve(): the request loop on the packaged cpp-httplib. This is the only
// file that uses the library; everything it hands on is plain Request and
// Response records (view/routes.h).
#include <httplib.h>

#include "view/routes.h"
#include "view/server.h"

namespace qv {
namespace {

// Idle keep-alive connections each hold a worker while they wait, and a
// reveal holds one while its tool runs; enough workers that a browser's
// spare connections and several tabs never stall a new request.
constexpr std::size_t WORKERS = 64;
// Only a page's snapshot upload is used; a large picture is a few MB.
constexpr std::size_t MAX_BODY = 64u << 20;
constexpr const char* ANY_PATH = R"([\s\S]*)";
constexpr const char* NOT_FOUND = "not found";
constexpr const char* PLAIN_TEXT = "text/plain; charset=UTF-8";

// A body the client announced must be read whole, used or not: left
// unread, its bytes would be taken for the next request on the connection.
// The library reads it only for a request it routes itself.
bool announces_body(const httplib::Request& req) {
  const bool may_carry = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                         req.method == "DELETE";
  const std::string length = req.get_header_value("Content-Length");
  return may_carry && (req.has_header("Transfer-Encoding") || (!length.empty() && length != "0"));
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

// The library refuses a request line whose method is not on its own list
// (FOO, PROPFIND, a lowercase get) with an empty 400 before any route sees
// it. The route table answers everything it does not route with 404, so
// these get that too. Routes never answer 400 themselves.
httplib::Server::HandlerResponse refused_line_as_not_found(const httplib::Request&,
                                                           httplib::Response& res) {
  if (res.status != 400) return httplib::Server::HandlerResponse::Unhandled;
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

// Accepts on a socket the program has already bound and put to listening.
class AdoptingServer : public httplib::Server {
 public:
  explicit AdoptingServer(int listen_fd) { svr_sock_ = listen_fd; }
};

}  // namespace

Status serve(int listen_fd, SharedContext& shared) {
  AdoptingServer http(listen_fd);
  http.new_task_queue = [] { return new httplib::ThreadPool(WORKERS); };
  http.set_keep_alive_max_count(1u << 20);
  http.set_payload_max_length(MAX_BODY);
  http.set_error_handler(httplib::Server::HandlerWithResponse(refused_line_as_not_found));
  http.set_post_routing_handler(drop_added_headers);
  http.set_exception_handler(exception_as_500);
  // Every worker calls handle_request directly: routes take the context's
  // lock themselves, so a reveal waiting for its tool holds up nothing else.
  http.set_pre_routing_handler([&shared](const httplib::Request& req, httplib::Response& res) {
    drop_encoding_and_ranges(req);
    // Left to the routes below, which the library calls once the body is in.
    if (announces_body(req)) return httplib::Server::HandlerResponse::Unhandled;
    fill(res, handle_request({req.method, req.target, {}}, shared));
    return httplib::Server::HandlerResponse::Handled;
  });
  const auto with_body = [&shared](const httplib::Request& req, httplib::Response& res) {
    fill(res, handle_request({req.method, req.target, req.body}, shared));
  };
  http.Post(ANY_PATH, with_body);
  http.Put(ANY_PATH, with_body);
  http.Patch(ANY_PATH, with_body);
  http.Delete(ANY_PATH, with_body);
  if (!http.listen_after_bind()) return Error{"the server stopped at once"};
  return Done{};
}

}  // namespace qv
