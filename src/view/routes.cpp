/*
 * Turns a parsed request into a reply. handle_request splits the target, looks up the row for the
 * preview's kind, runs the code its answer names and puts the row's header lines on the result. A
 * reply that must wait comes back as a held one, whose function is asked again later, so nothing
 * here blocks the server's thread. Routes work on a copy of the context from current_context,
 * while the live hub, which may be null, is reached through the shared context. body_allowance is
 * asked earlier, before the body is read.
 */
#include "view/routes.h"

#include <unistd.h>

#include "view/parts_routes.h"
#include "view/assets.h"
#include "view/first_conversion.h"
#include "view/health_route.h"
#include "view/live_routes.h"
#include "view/page.h"
#include "view/reveal.h"
#include "view/route_table.h"
#include "view/snapshot_routes.h"
#include "view/toggles.h"

namespace qv {
namespace {

// The tool is killed after child_time_limit() (20 s); this is only a bound
// for a run that never reports back.
constexpr std::chrono::seconds REVEAL_HOLD{60};

Response text(int status, std::string body) { return text_response(status, std::move(body)); }

Response not_found() { return text(404, "not found"); }

// The header lines of each reply come from its row, in stamp_headers.
Response content(const PreviewContext& context) {
  Result<std::shared_ptr<const FileStream>> file = open_previewed_file(context.file_path, context.kind);
  // A 500 is not stamped with the row's lines, so this message goes out as plain text and without
  // the row's no-store.
  if (!file) return text(500, "read err: " + file.error());
  Response r;
  r.file = std::move(file.value());
  return r;
}

Response page(const PreviewContext& context) {
  const std::string_view tmpl =
      context.kind == SourceKind::Svg ? assets::svg_page() : assets::model_page();
  Response r;
  r.body = fill_page(tmpl, context.title, context.apply_zup);
  return r;
}

Response asset(std::string_view bytes) {
  Response r;
  r.asset = bytes;
  // bytes() goes by this flag and not by whether the view is empty. The view is not copied, so the
  // bytes must outlive the reply.
  r.from_asset = true;
  return r;
}

Response content_or_held(SharedContext& shared) {
  const PreviewContext context = current_context(shared);
  // The same function serves both paths: called now, or handed over to build the reply later.
  if (context.converting) return held_until_converted(shared, content);
  return content(context);
}

// A page waiting for news (wait=N) is held by the live routes; any other ask
// is answered at once.
Response state(const Request& request, std::string_view path, std::string_view query, SharedContext& shared) {
  if (shared.live != nullptr) {
    // An empty result means there is nothing to hold, and the request falls through to the
    // immediate answer below.
    if (std::optional<Response> held = live_route(request, path, query, shared)) return std::move(*held);
  }
  const PreviewContext context = current_context(shared);
  return json_response(state_json(context.toggles, context.view));
}

Response health(SharedContext& shared) {
  // The null test must come first, as a preview without a hub still answers health, with page_open
  // false.
  const bool page_open = shared.live != nullptr && shared.live->page_is_open(LiveHub::Clock::now());
  return json_response(health_json(current_context(shared), page_open, static_cast<long>(::getpid())));
}

Response toggle(std::string_view query, SharedContext& shared) {
  // The toggle is applied before the signal goes out, so a page woken by it reads the new state.
  Response reply = json_response(handle_toggle(query, shared));
  if (shared.live != nullptr) shared.live->changes.notify();  // pages waiting for news follow at once
  return reply;
}

// Runs off the server's thread; the request is held until it has ended.
Response reveal(SharedContext& shared) {
  // The callback runs on the reveal's thread. It captures the signal by copy and holds no
  // reference to the shared context.
  std::shared_ptr<RevealRun> run =
      start_reveal(current_context(shared).file_path, [finished = shared.finished] { finished->notify(); });
  if (!run) {
    Response busy = json_response(R"({"error":"another reveal is still running","ok":false})");
    busy.status = 409;
    return busy;
  }
  return held_response(std::chrono::steady_clock::now() + REVEAL_HOLD, [run](bool due) -> std::optional<Response> {
    // The result is looked at before `due`, so a reveal that ended right at the deadline still
    // reports its own outcome.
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
  // "/api/state?wait=5" is cut at index 10 into "/api/state" and "wait=5"; a later "?" stays in
  // the query. Both parts are views into the target and must not outlive it.
  const std::size_t question = target.find('?');
  return {target.substr(0, question),
          question == std::string_view::npos ? std::string_view() : target.substr(question + 1)};
}

SourceKind preview_kind(SharedContext& shared) {
  // The lock is released on return, before the route runs, because routes take it themselves.
  std::lock_guard guard(shared.lock);
  return shared.context.kind;
}

Response answer(const Route& route, const Request& request, std::string_view path, std::string_view query,
                SharedContext& shared) {
  // There is no default label, so a compiler can warn when a new enumerator has no case.
  switch (route.answer) {
    case Answer::Page:
      return page(current_context(shared));
    case Answer::Asset:
      return asset(route.asset());
    case Answer::Content:
      return content_or_held(shared);
    case Answer::Manifest:
      return json_response(manifest_json(current_context(shared)));
    case Answer::State:
      return state(request, path, query, shared);
    case Answer::Health:
      return health(shared);
    case Answer::Toggle:
      return toggle(query, shared);
    case Answer::Reveal:
      return reveal(shared);
    case Answer::Parts:
    case Answer::ViewChange:
      return parts_route(request, path, shared).value_or(not_found());
    case Answer::Events:
    case Answer::SnapshotAsk:
    case Answer::SnapshotAnswer:
      // handle_request has already refused these answers without a hub, so shared.live is set
      // here.
      return live_route(request, path, query, shared).value_or(not_found());
  }
  return not_found();
}

void stamp(Response& reply, const Route& route) {
  if (reply.status != 200) return;  // a refusal or a failure carries its own
  if (!route.content_type.empty()) reply.content_type = route.content_type;
  // Assigned even when empty: on a 200 the row overrides whatever the route itself chose.
  reply.cache_control = route.cache_control;
}

// The row's header lines on its 200 replies, a held one's included, so a
// route cannot send other lines than its row promises.
Response stamp_headers(Response reply, const Route& route) {
  if (reply.held) {
    // The closure outlives this call, and its reference to the row holds because rows live in a
    // static array. An empty result passes through unstamped, and the request goes on waiting.
    reply.held->answer = [inner = std::move(reply.held->answer), &route](bool due) -> std::optional<Response> {
      std::optional<Response> answered = inner(due);
      if (answered) stamp(*answered, route);
      return answered;
    };
    return reply;
  }
  stamp(reply, route);
  return reply;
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
  // The recheck interval stays zero and `dropped` stays empty; a caller that needs them sets them
  // on the returned reply.
  r.held = std::make_shared<HeldReply>();
  r.held->deadline = deadline;
  r.held->answer = std::move(answer);
  return r;
}

std::size_t body_allowance(const Request& head, SharedContext& shared) {
  const auto [path, query] = split_target(head.target);
  // Goes by method and path alone, not by the preview's kind: on a drawing this body is still
  // read, and the request then gets a 404.
  if (head.method == "POST" && path == "/api/view") return MAX_VIEW_BODY;
  if (shared.live != nullptr) return snapshot_answer_allowance(head, path, query, *shared.live);
  return 0;
}

Response handle_request(const Request& request, SharedContext& shared) {
  const auto [path, query] = split_target(request.target);
  const Route* route = find_route(request.method, path, preview_kind(shared));
  // The order matters: the row is tested for null before it is dereferenced.
  if (route == nullptr || (needs_live_hub(*route) && shared.live == nullptr)) return not_found();
  return stamp_headers(answer(*route, request, path, query, shared), *route);
}

}  // namespace qv
