// The route table of the preview server.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "view/context.h"
#include "view/previewed_file.h"

namespace qv {

struct Request {
  std::string method;
  std::string target;  // as sent in the request line: path and optional query
  std::string body;    // read only for the routes that take one (a page's snapshot upload)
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

  std::string_view bytes() const { return from_asset ? asset : std::string_view(body); }
};

// A JSON body; `cache_control` empty leaves the header out.
Response json_response(std::string body, const char* cache_control = "");

// Called from several server threads at once: a route takes the context's
// lock itself, only as long as it reads or changes the context.
Response handle_request(const Request& request, SharedContext& shared);

}  // namespace qv
