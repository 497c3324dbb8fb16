#include "view/routes.h"

#include <unistd.h>

#include "view/parts_routes.h"
#include "view/assets.h"
#include "view/decoder_routes.h"
#include "view/first_conversion.h"
#include "view/health_route.h"
#include "view/live_routes.h"
#include "view/page.h"
#include "view/reveal.h"
#include "view/snapshot_routes.h"
#include "view/toggles.h"

namespace qv {
namespace {

constexpr const char* NO_STORE = "no-store";
constexpr const char* ONE_DAY = "public, max-age=86400";

// The tool is killed after child_time_limit() (20 s); this is only a bound
// for a run that never reports back.
constexpr std::chrono::seconds REVEAL_HOLD{60};

Response text(int status, std::string body) { return text_response(status, std::move(body)); }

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
  const PreviewContext context = current_context(shared);
  if (path == "/" || path == "/index.html") return page(context);
  if (path == "/favicon.svg") return asset(assets::favicon(), "image/svg+xml");
  if (path == (context.kind == SourceKind::Svg ? "/image.svg" : "/model.glb")) {
    if (context.converting) return held_until_converted(shared, content);
    return content(context);
  }
  if (path == "/viewer/qorin-3d-viewer.min.js") {
    return asset(assets::viewer_js(), "application/javascript", ONE_DAY);
  }
  if (path == "/viewer/style.css") return asset(assets::style_css(), "text/css", ONE_DAY);
  if (path == "/api/manifest") return json_response(manifest_json(context));
  if (path == "/api/state") return json_response(state_json(context.toggles, context.view), NO_STORE);
  if (path == "/api/health") {
    const bool page_open = shared.live != nullptr && shared.live->page_is_open(LiveHub::Clock::now());
    return json_response(health_json(context, page_open, static_cast<long>(::getpid())), NO_STORE);
  }
  return not_found();
}

// Runs off the server's thread; the request is held until it has ended.
Response reveal(SharedContext& shared) {
  std::shared_ptr<RevealRun> run =
      start_reveal(current_context(shared).file_path, [finished = shared.finished] { finished->notify(); });
  if (!run) {
    Response busy = json_response(R"({"error":"another reveal is still running","ok":false})");
    busy.status = 409;
    return busy;
  }
  return held_response(std::chrono::steady_clock::now() + REVEAL_HOLD, [run](bool due) -> std::optional<Response> {
    if (std::optional<std::string> reply = run->reply()) return json_response(std::move(*reply));
    if (!due) return std::nullopt;
    return json_response(R"({"error":"the reveal did not report back","ok":false})");
  });
}

struct Target {
  std::string_view path;
  std::string_view query;
};

Target split_target(std::string_view target) {
  const std::size_t question = target.find('?');
  return {target.substr(0, question),
          question == std::string_view::npos ? std::string_view() : target.substr(question + 1)};
}

}  // namespace

Response json_response(std::string body, const char* cache_control) {
  Response r;
  r.content_type = "application/json";
  r.cache_control = cache_control;
  r.body = std::move(body);
  return r;
}

Response text_response(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Response held_response(std::chrono::steady_clock::time_point deadline,
                       std::function<std::optional<Response>(bool due)> answer) {
  Response r;
  r.held = std::make_shared<HeldReply>();
  r.held->deadline = deadline;
  r.held->answer = std::move(answer);
  return r;
}

std::size_t body_allowance(const Request& head, SharedContext& shared) {
  const auto [path, query] = split_target(head.target);
  if (head.method == "POST" && path == "/api/view") return MAX_VIEW_BODY;
  if (shared.live != nullptr) return snapshot_answer_allowance(head, path, query, *shared.live);
  return 0;
}

Response handle_request(const Request& request, SharedContext& shared) {
  const auto [path, query] = split_target(request.target);
  if (std::optional<Response> decoder = decoder_route(request.method, path)) return std::move(*decoder);
  if (std::optional<Response> live = live_route(request, path, query, shared)) return std::move(*live);
  if (std::optional<Response> parts = parts_route(request, path, shared)) return std::move(*parts);
  if (request.method == "GET") return get(path, shared);
  if (request.method == "POST") {
    if (path == "/api/toggle") {
      Response reply = json_response(handle_toggle(query, shared));
      if (shared.live != nullptr) shared.live->changes.notify();  // pages waiting for news follow at once
      return reply;
    }
    if (path == "/api/reveal") return reveal(shared);
  }
  return not_found();
}

}  // namespace qv
