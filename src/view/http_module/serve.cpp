#include <httplib.h>

#include "view/http_module/module.h"

namespace {

// Idle keep-alive connections each hold a worker while they wait; enough
// workers that a browser's spare connections and several tabs never stall
// a new request.
constexpr std::size_t WORKERS = 64;
// Only a page's snapshot upload has its body read; a large picture is a few MB.
constexpr std::size_t MAX_BODY = 64u << 20;
constexpr const char* UPLOAD_PATH = R"(/api/snapshot/.*)";

bool takes_body(const httplib::Request& req) {
  return req.method == "POST" && req.path.starts_with("/api/snapshot/");
}

// The packaged library compresses by Accept-Encoding and answers Range
// requests with 206; the API promises neither, so both are dropped here.
void drop_encoding_and_ranges(const httplib::Request& req) {
  auto& mutable_req = const_cast<httplib::Request&>(req);
  mutable_req.headers.erase("Accept-Encoding");
  mutable_req.headers.erase("Range");
  mutable_req.ranges.clear();
}

void fill(httplib::Response& res, qv::Response&& r) {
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

// Accepts on a socket the program has already bound and put to listening.
class AdoptingServer : public httplib::Server {
 public:
  explicit AdoptingServer(int listen_fd) { svr_sock_ = listen_fd; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool qv_http_serve(int listen_fd,
                                                                     qv::RequestHandler handler,
                                                                     void* state) {
  AdoptingServer http(listen_fd);
  http.new_task_queue = [] { return new httplib::ThreadPool(WORKERS); };
  http.set_keep_alive_max_count(1u << 20);
  http.set_payload_max_length(MAX_BODY);
  http.set_pre_routing_handler([handler, state](const httplib::Request& req, httplib::Response& res) {
    drop_encoding_and_ranges(req);
    // Left to the route below, which the library calls once the body is in.
    if (takes_body(req)) return httplib::Server::HandlerResponse::Unhandled;
    fill(res, handler({req.method, req.target, {}}, state));
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Post(UPLOAD_PATH, [handler, state](const httplib::Request& req, httplib::Response& res) {
    fill(res, handler({req.method, req.target, req.body}, state));
  });
  return http.listen_after_bind();
}
