/*
 * Turns a method and a path into a Response. handle_request cuts off the query and offers the
 * request to the decoder, live and parts routes in that order; the first that returns a reply ends
 * the search. What is left goes to the GET table or to the two POST commands, and anything
 * unmatched gets a 404. Replies carry an owned body, a view of embedded bytes or an open file
 * stream.
 */
#include "view/routes.h"

#include <unistd.h>

#include "parts/parts_routes.h"
#include "view/assets.h"
#include "view/decoder_routes.h"
#include "view/health_route.h"
#include "view/live_routes.h"
#include "view/page.h"
#include "view/reveal.h"
#include "view/toggles.h"

namespace qv {
namespace {

constexpr const char* NO_STORE = "no-store";
constexpr const char* ONE_DAY = "public, max-age=86400";

Response text(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The bytes are only viewed, so they must outlive the Response. from_asset marks the choice, so
// that even an empty asset is not mistaken for a body.
Response asset(std::string_view bytes, const char* content_type, const char* cache_control = "") {
  Response r;
  r.content_type = content_type;
  r.cache_control = cache_control;
  r.asset = bytes;
  r.from_asset = true;
  return r;
}

Response not_found() { return text(404, "not found"); }

Response content(const PreviewContext& context) {
  // Opened before the reply is built, so a failure can still be answered with a 500 and the
  // reason.
  Result<std::shared_ptr<const FileStream>> file = open_previewed_file(context.file_path, context.kind);
  if (!file) return text(500, "read err: " + file.error());
  Response r;
  r.content_type = context.kind == SourceKind::Svg ? "image/svg+xml" : "model/gltf-binary";
  r.cache_control = NO_STORE;
  r.file = std::move(file.value());
  return r;
}

Response page(const PreviewContext& context) {
  const std::string_view tmpl =
      context.kind == SourceKind::Svg ? assets::svg_page() : assets::model_page();
  Response r;
  r.content_type = "text/html; charset=utf-8";
  r.cache_control = NO_STORE;
  r.body = fill_page(tmpl, context.title, context.apply_zup);
  return r;
}

Response get(std::string_view path, SharedContext& shared) {
  // One copy serves the whole request, so the kind, title and toggles used below belong together.
  const PreviewContext context = current_context(shared);
  if (path == "/" || path == "/index.html") return page(context);
  if (path == "/favicon.svg") return asset(assets::favicon(), "image/svg+xml");
  // Only the path that fits the current kind answers: while an SVG is shown, /model.glb is a 404.
  if (path == (context.kind == SourceKind::Svg ? "/image.svg" : "/model.glb")) return content(context);
  if (path == "/viewer/qorin-3d-viewer.min.js") {
    return asset(assets::viewer_js(), "application/javascript", ONE_DAY);
  }
  if (path == "/viewer/style.css") return asset(assets::style_css(), "text/css", ONE_DAY);
  if (path == "/api/manifest") return json_response(manifest_json(context));
  if (path == "/api/state") return json_response(state_json(context.toggles, context.view), NO_STORE);
  if (path == "/api/health") {
    // Without a live hub, no page counts as open.
    const bool page_open = shared.live != nullptr && shared.live->page_is_open(LiveHub::Clock::now());
    return json_response(health_json(context, page_open, static_cast<long>(::getpid())), NO_STORE);
  }
  return not_found();
}

// The status is 200 even when the reveal fails; the reply's "ok" field tells the outcome.
Response reveal(SharedContext& shared) {
  return json_response(handle_reveal(current_context(shared).file_path));
}

}  // namespace

Response json_response(std::string body, const char* cache_control) {
  Response r;
  r.content_type = "application/json";
  r.cache_control = cache_control;
  r.body = std::move(body);
  return r;
}

Response handle_request(const Request& request, SharedContext& shared) {
  // For "/api/toggle?a=1" the path is "/api/toggle" and the query "a=1". Without a "?", substr
  // takes the whole target as the path. Both are views into the request.
  const std::size_t question = request.target.find('?');
  const std::string_view target = request.target;
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  if (std::optional<Response> decoder = decoder_route(request.method, path)) return std::move(*decoder);
  if (std::optional<Response> live = live_route(request, path, query, shared)) return std::move(*live);
  if (std::optional<Response> parts = parts_route(request, path, shared)) return std::move(*parts);
  if (request.method == "GET") return get(path, shared);
  if (request.method == "POST") {
    if (path == "/api/toggle") {
      // The toggle is applied before the notify, so a page woken by it finds the new state.
      Response reply = json_response(handle_toggle(query, shared));
      if (shared.live != nullptr) shared.live->changes.notify();  // pages waiting for news follow at once
      return reply;
    }
    if (path == "/api/reveal") return reveal(shared);
  }
  // A known path with the wrong method ends here too, as a 404 and not a 405.
  return not_found();
}

}  // namespace qv
