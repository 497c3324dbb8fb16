// The route table of the preview server.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "view/context.h"
#include "view/previewed_file.h"

namespace qv {

struct Request {
  std::string method;
  std::string target;  // as sent in the request line: path and optional query
  std::string body;    // read only for the routes that take one (POST /api/view, a page's snapshot upload)
};

struct Response;

// A reply that waits for news (a page's poll, the command asking for its
// picture, a reveal waiting for its tool). The server parks the request,
// holding no thread, and calls `answer` again whenever something may have
// changed and once more with `due` set when `deadline` has passed (or at
// once, when the server holds as many requests as it may), which must give
// the reply. Called on the server's thread only.
struct HeldReply {
  std::chrono::steady_clock::time_point deadline;
  std::function<std::optional<Response>(bool due)> answer;
  // Asked again this often besides, for what changes without a signal (a
  // page that stops polling); zero for never.
  std::chrono::milliseconds recheck{0};
  // Called when the request ends unanswered: its client went away, or the
  // server stopped.
  std::function<void()> dropped{};
};

struct Response {
  int status = 200;
  std::string content_type = "text/plain; charset=UTF-8";
  std::string cache_control;  // empty: no Cache-Control line
  std::string body;
  // Embedded assets are sent in place rather than copied per request.
  std::string_view asset;
  bool from_asset = false;
  // The previewed file is streamed from disk instead (when set).
  std::shared_ptr<const FileStream> file;
  // Set when the reply is to come later; nothing else is then.
  std::shared_ptr<HeldReply> held;

  std::string_view bytes() const { return from_asset ? asset : std::string_view(body); }
};

// A JSON body; `cache_control` empty leaves the header out.
Response json_response(std::string body, const char* cache_control = "");

Response text_response(int status, std::string body);

// A reply to come when `answer` has one, or at `deadline` at the latest.
Response held_response(std::chrono::steady_clock::time_point deadline,
                       std::function<std::optional<Response>(bool due)> answer);

// Called on the server's one thread; the preview's own helpers (a file
// watcher, a headless browser's collector) change the context from theirs,
// so a route takes the context's lock itself, only as long as it reads or
// changes the context. Never waits: a reply that must is held.
Response handle_request(const Request& request, SharedContext& shared);

// How many body bytes the route of this request reads; 0 for a route that
// takes none, whose body is refused (413) before it is read.
std::size_t body_allowance(const Request& head, SharedContext& shared);

}  // namespace qv
