/*
 * Answers the two parts routes for a model's preview. A POST body goes through view_route to
 * change_view, which parses it, checks the names it gives against the parts read for the file, and
 * then changes the shared view under the lock. An error on that path comes back as text and is
 * sent as a refusal.
 */
#include "view/parts_routes.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "parts/near_names.h"
#include "parts/view_change.h"
#include "view/live_routes.h"

namespace qv {
namespace {

// Refused as the toggle route refuses: a 200 whose "ok" is false.
Response refusal(const std::string& error) {
  return json_response(nlohmann::json{{"error", error}, {"ok", false}}.dump());
}

std::vector<std::string> part_names(const PartList& list) {
  std::vector<std::string> names;
  names.reserve(list.parts.size());
  for (const Part& part : list.parts) names.push_back(part.name);
  return names;
}

// The first name that is neither a part nor (for show) hidden now: a name
// left hidden by an earlier version of the file can still be shown.
const std::string* unknown_name(const ViewChange& change, const PartList& parts, const ViewState& view) {
  for (const std::string& name : change.names) {
    if (parts.has(name)) continue;
    if (change.action == "show" && std::find(view.hidden.begin(), view.hidden.end(), name) != view.hidden.end()) {
      continue;
    }
    // Points into `change`, so it can be used only while the change lives.
    return &name;
  }
  return nullptr;
}

Response view_route(const Request& request, SharedContext& shared) {
  if (request.body.size() > MAX_VIEW_BODY) return refusal("the request body is larger than 1 MB");
  Result<nlohmann::json> reply = change_view(shared, request.body);
  if (!reply) return refusal(reply.error());
  return json_response(reply.value().dump());
}

}  // namespace

Result<nlohmann::json> change_view(SharedContext& shared, std::string_view body) {
  Result<ViewChange> parsed = parse_view_change(body);
  if (!parsed) return Error{parsed.error()};
  const ViewChange& change = parsed.value();
  std::shared_ptr<const PartList> parts;
  // Only a change that names parts needs them read, so show-all or a section still works on a
  // model that cannot be read. This comes before the lock is taken, so its holders do not wait for
  // it.
  if (names_parts(change)) {
    const PreviewContext context = current_context(shared);
    parts = shared.parts.get(context.file_path, context.apply_zup);
    if (!parts->error.empty()) return Error{"the parts of this model cannot be read: " + parts->error};
  }
  nlohmann::json reply;
  {
    std::lock_guard guard(shared.lock);
    PreviewContext& context = shared.context;
    if (parts) {
      // Checked under the same lock as the change, so the hidden names consulted are the ones
      // being changed. Returning here leaves the view and seq as they were.
      if (const std::string* name = unknown_name(change, *parts, context.view)) {
        return Error{unknown_part_message(*name, part_names(*parts))};
      }
    }
    apply_view_change(change, context.view);
    // The view counts in the toggles' seq, so a page waiting on /api/state with the old number has
    // news.
    ++context.toggles.seq;
    const std::string log = view_log_line(change);
    std::fwrite(log.data(), 1, log.size(), stderr);
    reply = {{"ok", true}, {"seq", context.toggles.seq}, {"view", view_json(context.view)}};
  }
  if (shared.live != nullptr) shared.live->changes.notify();  // pages waiting for news follow at once
  return reply;
}

std::optional<Response> parts_route(const Request& request, std::string_view path, SharedContext& shared) {
  if (path != "/api/parts" && path != "/api/view") return std::nullopt;
  const PreviewContext context = current_context(shared);
  if (context.kind != SourceKind::Glb) return std::nullopt;
  if (path == "/api/parts" && request.method == "GET") {
    return json_response(parts_json(*shared.parts.get(context.file_path, context.apply_zup)), "no-store");
  }
  if (path == "/api/view" && request.method == "POST") return view_route(request, shared);
  return std::nullopt;
}

}  // namespace qv
